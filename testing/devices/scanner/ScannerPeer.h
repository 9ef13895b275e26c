// A scanner object for tests of scanner clients: it aggregates the real scanlib object and
// answers its interfaces through it, hides interfaces on request, replaces the records scanlib
// reports, answers the toolkit interfaces scanlib lacks from scripted records and values, fails
// any call with a chosen toolkit code and counts the locks of every session. It is also a COM
// class (CLSID_ScannerPeer, served by scannerpeer.dll) whose class object answers
// IScannerClassFactory, so that a device key can name it as its scanner class.
#pragma once

#include <array>
#include <functional>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DRIVERLib.h"

// The scanner peer's class, served by scannerpeer.dll.
DEFINE_GUID(CLSID_ScannerPeer, 0x5b0e7c21, 0x3d4a, 0x4f6e, 0x8c, 0x19, 0x6a, 0x72, 0xe4, 0x0b, 0x93, 0x5d);

namespace qxsim {

class ScannerPeer;

// What the peer's class object does and was asked: `script` prepares each new peer before it is
// handed out; `made` holds every peer made (one reference each, given back by Clear); `models`
// the model strings CreateScannerForModel was given. scannerpeer.dll exports it as
// ScannerPeerClassState (a ScannerPeerClassStateFunction).
struct ScannerPeerClass {
  std::function<void(ScannerPeer&)> script;
  std::vector<ScannerPeer*> made;
  std::vector<std::u16string> models;
  void Clear();
};
using ScannerPeerClassStateFunction = ScannerPeerClass* (*)();

class ScannerPeer : public IScanner,
                    public IADF3,
                    public ICompression,
                    public IHWProperty,
                    public IControlPanel,
                    public IReserve,
                    public ISPF,
                    public IXPA3,
                    public INVRAMWrapper,
                    public ILampTimer,
                    public IRGBMatrix,
                    public IResCCD,
                    public IButton,
                    public ILampInstantWarmup,
                    public IStringTable {
 public:
  // Makes the aggregated object for `outer`: its own IUnknown into *inner.
  using InnerFactory = HRESULT (*)(IUnknown* outer, REFIID riid, void** inner);
  // A new peer over a scanlib object made by CoCreateInstance (CLSID_scanner, aggregated), or by
  // `factory` (a scanlib class linked into the test); one reference for the caller. Null when
  // scanlib cannot be created.
  static ScannerPeer* Create(InnerFactory factory = nullptr);

  // Interfaces the peer refuses; `OnlyScanner` refuses everything but IUnknown and IScanner.
  void Hide(REFIID iid);
  void OnlyScanner();
  // The interfaces asked for, in order.
  std::vector<std::string> Queried() const;

  // A call `method` (its name, "ReadScanEx") fails with `hr` and toolkit code `code` after
  // `after` calls that pass, `times` times (-1: always), without reaching scanlib.
  void Fail(const std::string& method, unsigned long code, HRESULT hr = E_FAIL, int after = 0, int times = -1);
  // The next ReadScanEx after `after` calls that pass answers `hr`, `bytes` read and `code` without
  // reaching scanlib (the buffer is filled with `bytes` bytes of 0x5A, at most what was asked).
  void ScriptRead(unsigned long bytes, unsigned long code, HRESULT hr = S_OK, int after = 0);
  // Calls that reached the peer, by method name.
  int Calls(const std::string& method) const;
  // LockScanner and UnlockScanner calls that succeeded, per session.
  int Locks(unsigned long session) const;
  int Unlocks(unsigned long session) const;
  // Whether every session's successful locks were given back.
  bool LocksBalanced() const;

  // Records that replace what scanlib reports (the call still goes to scanlib first, for its
  // checks; the record is replaced when it succeeded).
  std::optional<SCANNER_CAPABILITIES> scannerCaps;
  std::optional<ADF2_CAPABILITIES> adf2Caps;
  std::optional<ADF3_CAPABILITIES> adf3Caps;
  std::optional<COMPRESSION_CAPABILITIES> compressionCaps;
  std::optional<CONTROL_PANEL_CAPABILITIES> panelCaps;
  std::optional<BUFFER_INFO> bufferInfo;
  // Edits of the records scanlib reports (after a replacement above).
  std::function<void(SCANNER_CAPABILITIES&)> editScannerCaps;
  std::function<void(ADF2_CAPABILITIES&)> editAdf2Caps;
  std::function<void(ADF3_CAPABILITIES&)> editAdf3Caps;
  std::function<void(COMPRESSION_CAPABILITIES&)> editCompressionCaps;
  // The page length ADF2PaperFeed reports instead of scanlib's (the feed itself still happens).
  std::optional<unsigned long> paperLength;
  // Answers the peer gives itself: the lamp state and the user-ready-to-scan state.
  std::optional<unsigned char> lampStatus;
  std::optional<URS_STATE> userReadyState;
  // Called with the method's name as each call reaches the peer (on the caller's thread).
  std::function<void(const std::string&)> onCall;
  // Milliseconds every ReadScanEx waits (host time) before it reads.
  std::atomic<int> readDelayMs{0};
  // A device profile answered by the peer itself: GetSPFCapabilities reports `spfSize` (the text's
  // size when unset), GetSPFData copies min(size, text) bytes.
  std::optional<std::string> spfText;
  std::optional<DWORD> spfSize;

  // The toolkit interfaces, each answered when its record is set.
  std::optional<XPA_CAPABILITIES> xpaCaps;            // IXPA
  std::optional<unsigned char> xpaLamp;               // IXPA2 (needs xpaCaps)
  std::optional<std::vector<XPA_TEMPLATE>> templates; // IXPA3 (needs xpaLamp); the count is the size
  std::optional<NVRAM_CAPABILITIES> nvramCaps;        // INVRAMWrapper
  std::map<unsigned long, unsigned long> nvram;       // its values (writes land here)
  bool lampTimer = false;                             // ILampTimer
  std::optional<RGB_MATRIX_CAPABILITIES> matrixCaps;  // IRGBMatrix
  std::optional<std::array<RESCCD_TABLE, 3>> resCCD;  // IResCCD, by source
  // IButton: the state byte of each button (the count is the size); ClearButtonState zeroes them.
  std::optional<std::vector<unsigned char>> buttons;
  // ILampInstantWarmup: the warm-up state (SetInstantWarmup changes it).
  std::optional<unsigned char> instantWarmup;
  // IStringTable: the state GetStringTableState answers (1: to be loaded); LoadStringTable sets 0.
  std::optional<unsigned long> stringTableState;

  // What the toolkit interfaces received.
  std::vector<unsigned short> templateReads;
  std::vector<unsigned char> lampTimerValues;
  std::vector<double> matrixSent;
  int xpaLampOnCalls = 0;
  // What SetControlPanelString was last given: the text and its byte count.
  std::u16string panelText;
  unsigned long panelBytes = 0;

  // IUnknown
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  // IScanner, IADF, IADF2, IADF3, ICompression, IHWProperty, IControlPanel, IReserve, ISPF.
  QX_DRIVERLIB_METHODS(QX_OVERRIDE_METHOD)
  // The further toolkit interfaces.
  QX_IXPA_METHODS(QX_OVERRIDE_METHOD)
  QX_IXPA2_METHODS(QX_OVERRIDE_METHOD)
  QX_IXPA3_METHODS(QX_OVERRIDE_METHOD)
  QX_INVRAMWRAPPER_METHODS(QX_OVERRIDE_METHOD)
  QX_ILAMPTIMER_METHODS(QX_OVERRIDE_METHOD)
  QX_IRGBMATRIX_METHODS(QX_OVERRIDE_METHOD)
  QX_IRESCCD_METHODS(QX_OVERRIDE_METHOD)
  QX_IBUTTON_METHODS(QX_OVERRIDE_METHOD)
  QX_ILAMPINSTANTWARMUP_METHODS(QX_OVERRIDE_METHOD)
  QX_ISTRINGTABLE_METHODS(QX_OVERRIDE_METHOD)

 private:
  ScannerPeer() = default;
  virtual ~ScannerPeer();
  bool Answers(REFIID iid) const;
  // Counts the call; true with the scripted failure in `hr` and `*code` when it is to fail.
  bool Failing(const char* method, unsigned long* code, HRESULT& hr);

  struct Failure {
    unsigned long code;
    HRESULT hr;
    int after;
    int times;
  };
  struct Read {
    unsigned long bytes;
    unsigned long code;
    HRESULT hr;
    int after;
  };

  std::atomic<ULONG> m_cRef{1};
  IUnknown* m_pInner = nullptr;
  IScanner* m_pScanner = nullptr;
  IADF3* m_pADF3 = nullptr;
  ICompression* m_pCompression = nullptr;
  IHWProperty* m_pHWProperty = nullptr;
  IControlPanel* m_pControlPanel = nullptr;
  IReserve* m_pReserve = nullptr;
  ISPF* m_pSPF = nullptr;

  mutable std::mutex m_lock;
  std::vector<GUID> m_hidden;
  bool m_onlyScanner = false;
  std::vector<std::string> m_queried;
  std::map<std::string, Failure> m_failures;
  std::optional<Read> m_read;
  std::map<std::string, int> m_calls;
  std::map<unsigned long, int> m_locks;
  std::map<unsigned long, int> m_unlocks;
};

}  // namespace qxsim
