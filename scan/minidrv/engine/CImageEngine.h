// The scan image engine: the front end's interface to the attribute bus, the processing graph and
// the image callbacks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "AttributeBus.h"
#include "CAttributeClient.h"
#include "FrontEndServices.h"
#include "IImageCallback.h"
#include "SpfRecords.h"
#include "platform/Com.h"

class CInputStage;

class CImageEngine : public CAttributeClient {
 public:
  CImageEngine();
  ~CImageEngine() override;

  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;

  // Cookie 0 is refused (E_INVALIDARG); an unknown cookie changes nothing (S_OK).
  virtual HRESULT RemoveCallback(uint32_t cookie);
  // Cookies are 1, 2, 3 ... in order of registration; E_POINTER for a missing argument.
  virtual HRESULT AddCallback(IImageCallback* callback, uint32_t* cookie);
  // Notifies DV_EVT_BEGIN_SCAN once per scan, only after Init.
  virtual HRESULT BeginScan();
  virtual HRESULT EndScan();
  // The front end's image stream holding the page's bitmap; borrowed, never released.
  virtual HRESULT SetImageSource(IStream* stream);
  // From now on the output goes to this stream as a bitmap file instead of to the callbacks.
  virtual HRESULT SetOutputStream(IStream* stream);
  virtual HRESULT GetBytesWritten(uint32_t* count);
  virtual HRESULT Abort();
  // Seeks the output stream by 0 from origin (0 start, 1 current, 2 end) and writes; the first
  // failure is kept and returned by every later call, which then writes nothing.
  virtual HRESULT WriteOutput(const void* data, uint32_t length, uint32_t origin);

  // Takes the item's settings (and, once per engine, the scanner-profile records) onto the bus.
  // E_POINTER without an accessor; the failing HRESULT when the data type or the exposure method
  // cannot be read; else S_OK.
  virtual HRESULT ReadWiaProperties(IWiaItemProps* props);
  // Writes the engine's tone settings into the item's properties; write failures are ignored.
  virtual HRESULT WriteWiaProperties(IWiaItemProps* props);
  // The document source of the next scan: feeder, then transparency adapter.
  virtual HRESULT SetDocumentSource(BOOL feeder, BOOL transparency);

  // Creates the bus, registers the engine's ids, creates the pipeline and applies the defaults.
  // S_OK when the pipeline exists, else E_FAIL.
  HRESULT Init();
  HRESULT StartImage();
  // Pulls the lines that arrived; returns the output status, or the first pipeline failure.
  HRESULT DataAvailable();
  // Ends the page; a pipeline failure of the page is returned instead of S_OK.
  HRESULT EndOfData();

  // What the output side reports (also reachable through the bus).
  int32_t PipelineStatus() const { return m_pipelineStatus; }
  bool IsCancelled() const { return m_cancelled; }
  // The processing graph Init made (a CScanPipeline unless a derived engine makes another).
  CInputStage* Pipeline() const { return m_pPipeline; }
  void SetPadFlag(bool pad) { m_pad = pad; }
  bool PadFlag() const { return m_pad; }

 protected:
  // The processing graph on the engine's bus; tests that wire their own nodes make a smaller one.
  virtual CInputStage* CreatePipeline();

 private:
  HRESULT PageResult(HRESULT ok) const;
  void ReadProfileRecords(IWiaItemProps* props);
  void AnnounceProfileRecords();
  void SendToCallbacks(uint32_t message, uint32_t percent, uint32_t length, uint8_t* data, bool keepAnswer);
  void OnOutputHeader();
  void OnOutputBand();
  void OnEndOfPage();
  void RewriteHeaders(uint32_t delivered);
  void PadWithWhite(uint32_t delivered);
  void DumpWrite(const void* data, uint32_t length);
  void CloseDump();

  uint32_t m_cookieCounter = 0;
  std::map<uint32_t, IImageCallback*> m_callbacks;

  bool m_initialised = false;
  bool m_scanBegun = false;
  bool m_cancelled = false;
  bool m_feeder = false;
  bool m_skipPrefilter = false;

  ScanRect m_bandRect{};
  ScanRect m_scanRect{};

  SpfMatrix3x3 m_slideMatrix{};
  SpfMatrix3x3 m_fbMatrix{};
  SpfMatrix3x3 m_adfMatrix{};
  SpfMatrix3x3 m_post{};
  SpfNegMatrix6x3 m_neg6x3{};
  SpfDefaults m_defaults{};
  SpfCoefficients m_negCoeffs{};
  SpfCoefficients m_slideCoeffs{};
  SpfCoefficients m_fbCoeffs{};
  SpfCoefficients m_adfCoeffs{};
  SpfSharpSmooth m_sharpSmooth{};
  SpfSharpSmooth2 m_sharpSmooth2{};
  SpfGrayWeights m_gray{};
  bool m_profileLoaded = false;

  uint32_t m_announcedLines = 0;
  int32_t m_pixelsPerLine = 0;
  int32_t m_bitsPerPixel = 0;
  bool m_pad = false;

  HANDLE m_hDumpFile = nullptr;

  std::unique_ptr<AttributeBus> m_pOwnedBus;
  CInputStage* m_pPipeline = nullptr;

  IStream* m_pImageSource = nullptr;
  IStream* m_pOutputStream = nullptr;

  uint32_t m_bytesWritten = 0;
  HRESULT m_outputStatus = S_OK;
  // First non-zero pipeline status of the page (written to DV_ATTR_ERROR by the pump).
  int32_t m_pipelineStatus = 0;
};
