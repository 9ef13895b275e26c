// 3 x 3 matrices on 16-bit RGB pixels: colour correction, saturation, colour to gray and channel
// selection.
#pragma once

#include "CFilterNode.h"

struct Matrix3 {
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  void SetIdentity();
  double Get(int row, int column) const { return m[row][column]; }
  void Set(int row, int column, double v) { m[row][column] = v; }
  void SetRows(double a, double b, double c);
  // Diagonal within 0.01 of 1 and everything else within 0.01 of 0 (exclusive).
  bool IsIdentity() const;
  // Keeps gray gray: each row sums to 1; s clamped to 0..2.
  void SetSaturation(double s);
  // this := factor x this (this applied first), scaled down as a whole when an element exceeds 1.98.
  void LimitedProduct(const Matrix3& factor);
};

// Applies a matrix in 10-bit fixed point to count pixels of 16-bit RGB in place.
void ApplyMatrix(const Matrix3& matrix, uint16_t* pixels, int64_t count);

class CMatrixNode : public CFilterNode {
 public:
  explicit CMatrixNode(AttributeBus* bus) : CFilterNode(bus) {}
  PipelineStatus QueryFormat(void* request) override;
  PipelineStatus TransformColor(ColorRecord* record) override;
  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;

  virtual void RebuildMatrix() = 0;
  virtual bool IsIdentity() const { return matrix.IsIdentity(); }

  Matrix3 matrix;
  bool skip = true;
};

class CSaturationMatrixNode : public CMatrixNode {
 public:
  explicit CSaturationMatrixNode(AttributeBus* bus);
  ~CSaturationMatrixNode() override;
  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  void AttachAttributes() override;
  void DetachAttributes() override;

  void RebuildMatrix() override;
  virtual double SetSaturation(double x);
  double GetSaturation() const { return saturation; }
  void SetMode(int32_t m);

  int32_t mode = 0;
  double saturation = 1.0;
  double boost = 0;

 protected:
  // Clamps to 0..1.5 and snaps values just around 1 (0.995 < x < upper) to exactly 1.
  static double CleanSaturation(double x, double upper);
  // Mode 1 to 5 rows; false for mode 0 and unknown modes.
  bool SetFixedMode(const Matrix3* gray);
};

class CColorMatrixNode : public CSaturationMatrixNode {
 public:
  explicit CColorMatrixNode(AttributeBus* bus);
  ~CColorMatrixNode() override;
  void OnAttributeChanged(int32_t id) override;
  void RebuildMatrix() override;
  double SetSaturation(double x) override;

  Matrix3 colour;
  Matrix3 saturationPart;
  Matrix3 gray;
};

class CSlideMatrixNode : public CSaturationMatrixNode {
 public:
  explicit CSlideMatrixNode(AttributeBus* bus);
  ~CSlideMatrixNode() override;
  void OnAttributeChanged(int32_t id) override;
  void RebuildMatrix() override;
  double SetSaturation(double x) override;

  Matrix3 colour;
  Matrix3 saturationPart;
};
