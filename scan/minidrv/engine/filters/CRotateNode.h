// Turns a page by 90, 180 or 270 degrees clockwise through a temporary page store: the whole input
// page is written to a file in the user's temporary folder, and output lines are read back from it
// as columns or as lines backwards.
#pragma once

#include <memory>
#include <string>

#include "CFilterNode.h"
#include "platform/Types.h"

class CRotateNode : public CFilterNode {
 public:
  explicit CRotateNode(AttributeBus* bus);
  ~CRotateNode() override;

  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override;
  PipelineStatus TransformColor(ColorRecord* record) override;
  void AttachAttributes() override;
  void DetachAttributes() override;
  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;

  // Creates the store under a unique name, opened for this node alone; false on failure.
  bool CreatePageStore();
  // Closes and deletes the store when there is one.
  void DeletePageStore();
  bool StoreOpen() const { return storeOpen; }
  const std::u16string& StoreName() const { return storeName; }

  int32_t angle = 0;
  int32_t requestedAngle = 0;
  int32_t auxValue = 0;
  int32_t savedLines = 0;
  int32_t savedWidth = 0;
  bool passThrough = false;
  bool pageLoaded = false;
  bool storeOpen = false;
  int32_t linesDelivered = 0;

 private:
  PipelineStatus LoadPage();
  bool ReadStore(int64_t offset, void* to, size_t bytes);
  bool RotateLines(int32_t count, CLineBand* band);

  HANDLE storeFile;
  std::u16string storeName;
  std::unique_ptr<CLineBand> loadBand;
  std::unique_ptr<uint8_t[]> lineBuffer;
  // Input columns stripFirst .. stripFirst + stripColumns - 1 of every input line.
  std::unique_ptr<uint8_t[]> strip;
  int32_t stripFirst = 0;
  int32_t stripColumns = 0;
  int32_t linesStored = 0;
};
