// Dumps of the interface records into the log.
#include <cstdio>
#include <string>

#include "CTraceLog.h"

namespace {

// A flag bit and the text appended when that bit is set. Texts come out in table order, which is
// not always bit order: kOptions lists 4 before 2.
struct Word {
  DWORD bit;
  const char* text;
};
// Later entries begin with "| ". So bits 1 and 4 print "COLOR | BW", while bit 2 alone prints "|
// GREYSCALE " with a leading bar.
const Word kModes[] = {{1, "COLOR "}, {2, "| GREYSCALE "}, {4, "| BW"}};
const Word kOptions[] = {{1, "PREVIEW "}, {4, "| QUALITY "}, {2, "| PIXEL COORDINATES"}, {8, "| BW_DITHER"}};
// The same bits as kOptions, but in bit order and with different wording; the parameters dump uses
// this table.
const Word kParamOptions[] = {{1, "PREVIEW "}, {2, "| Pixel Coordinates"}, {4, "| QUALITY "}, {8, "| BW_DITHER"}};
// Bit 2 is printed before bit 1.
const Word kGrey[] = {{2, "GREEN "}, {1, "| RED "}, {4, "| BLUE "}, {8, "| NTSC Grey "}, {0x10, "| Grey CCD "}};
const Word kFeeder[] = {{1, "DUPLEX "},
                        {2, "| SINGLEPAGE_FLOW "},
                        {4, "| MULTIPAGE_FLOW"},
                        {8, "| FAST_DUPLEX_MODE"},
                        {0x10, "| FLIP_DUPLEX_PAGE_DATA"}};
const Word kToggle[] = {{1, "T_STATE_CHANGEABLE "}, {2, "| T_SW_CONTROL"}};

// Builds the lines of one dump.
class Dump {
 public:
  // The header line comes first, and each Add appends "label value" and a newline.
  explicit Dump(const char* header) { m_text = std::string(header) + "\n"; }
  void Number(const char* label, unsigned long value) { Add(label, std::to_string(value)); }
  void Flag(const char* label, unsigned value) { Add(label, value ? "TRUE" : "FALSE"); }
  // Stops at the first zero byte or after `size` bytes, so a field filled to the end prints all of
  // its bytes.
  void Text(const char* label, const unsigned char* bytes, size_t size) {
    std::string s;
    for (size_t i = 0; i < size && bytes[i]; ++i) s.push_back(char(bytes[i]));
    Add(label, s);
  }
  // Reads at most 8 bytes and stops at the first zero. Each number is followed by ", ", so {8, 16,
  // 0} gives "8, 16, ".
  void List(const char* label, const unsigned char* bytes) {
    std::string s;
    for (size_t i = 0; i < 8 && bytes[i]; ++i) s += std::to_string(bytes[i]) + ", ";
    Add(label, s);
  }
  // N is deduced from the table. Bits with no entry print nothing, so a value of 0 gives an empty
  // text.
  template <size_t N>
  void Words(const char* label, DWORD value, const Word (&words)[N]) {
    std::string s;
    for (const Word& w : words)
      if (value & w.bit) s += w.text;
    Add(label, s);
  }
  // Prints unrecognised values in hex; for example, 5 gives "unknown type: 0x5".
  void Other(const char* label, unsigned long value) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "unknown type: 0x%lx", value);
    Add(label, hex);
  }
  void Add(const char* label, const std::string& value) { m_text += std::string(label) + value + "\n"; }
  const std::string& text() const { return m_text; }

 private:
  std::string m_text;
};

// These helpers accept any capabilities struct that has the named fields, which lets the scanner
// and feeder dumps share them.
template <class Caps>
void CommonGeometry(Dump& d, const Caps* c) {
  d.Number("OpticalResolution = ", c->wOpticalResolution);
  d.Number("Maximum X Resolution = ", c->wMaximumXResolution);
  d.Number("Maximum Y Resolution = ", c->wMaximumYResolution);
  d.Number("Minimum Resolution = ", c->wMinimumResolution);
  d.Number("Maximum Width = ", c->dwMaximumWidth);
  d.Number("Minimum Width = ", c->dwMinimumWidth);
  d.Number("Maximum Height = ", c->dwMaximumHeight);
  d.Number("Minimum Height = ", c->dwMinimumHeight);
}

template <class Caps>
void CommonGamma(Dump& d, const Caps* c) {
  d.List("Supported Color Bits per pixel = ", c->byColorBitsPerChannel);
  d.List("Supported Grey Bits per pixel = ", c->byGreyBitsPerChannel);
  d.Number("Gamma Entries Per Channel = ", c->dwGammaEntriesPerChannel);
  d.Number("Gamma Maximum Entry Value = ", c->dwGammaMaxEntryValue);
  d.Number("Gamma Bytes Per Entry = ", c->dwGammaBytesPerEntry);
  // The Grey CCD resolution is printed only when bit 0x10, the "Grey CCD" bit of kGrey, is set.
  if (c->wGreyChannelsSupported & 0x10) d.Number("Maximum optical Grey CCD resolution = ", c->wMaxGreyCCDResolution);
}

template <class Caps>
void FeederHead(Dump& d, const Caps* c) {
  d.Flag("Has ADF = ", c->byHasADF);
  d.Text("Model Number = ", c->byModelNumber, sizeof c->byModelNumber);
  // 0 and 1 are named, and any other ADF type is printed in hex.
  if (c->wADFType == 0)
    d.Add("ADF Type = ", "Platen/Flatbed");
  else if (c->wADFType == 1)
    d.Add("ADF Type = ", "Scroll Fed");
  else
    d.Other("ADF Type = ", c->wADFType);
}

template <class Caps>
void FeederModes(Dump& d, const Caps* c) {
  d.Words("Scan Modes Supported = ", c->dwScanModesSupported, kModes);
  d.Words("Scan Options Supported = ", c->dwScanOptionsSupported, kOptions);
  d.Words("Grey Channels Supported = ", c->wGreyChannelsSupported, kGrey);
}

template <class Caps>
void Duplex(Dump& d, const Caps* c) {
  d.Number("Maximum Width Duplex = ", c->dwDuplexMaximumWidth);
  d.Number("Minimum Width Duplex = ", c->dwDuplexMinimumWidth);
  d.Number("Maximum Height Duplex = ", c->dwDuplexMaximumHeight);
  d.Number("Minimum Height Duplex = ", c->dwDuplexMinimumHeight);
}

}  // namespace

// Expands only inside a CTraceLog member where `level` is in scope. BeginLine returns null when
// the dump level is disabled. Otherwise it returns a pending line that may already hold a banner;
// the dump text is appended after it, and WriteLine writes and frees the line.
#define QX_WRITE_DUMP(d)                                 \
  do {                                                   \
    Line* line = BeginLine(level | TRACE_LEVEL_DUMP);    \
    if (line) {                                          \
      line->text += (d).text();                          \
      WriteLine(line);                                   \
    }                                                    \
  } while (0)

void CTraceLog::DumpScannerCapabilities(const SCANNER_CAPABILITIES* c, DWORD level) {
  // Returns before building anything for a null record or a disabled dump level. TRACE_LEVEL_DUMP
  // is ORed into the caller's level for both the check and the write.
  if (!c || !IsLevelEnabled(level | TRACE_LEVEL_DUMP)) return;
  Dump d(" <<< SCANNER CAPABILITIES >>> ");
  d.Text("ModelNumber = ", c->byModelNumber, sizeof c->byModelNumber);
  d.Number("Lamp Warmup Time = ", c->wLampWarmupTime);
  CommonGeometry(d, c);
  // Any value other than 1 prints BGR here and PLANAR on the next line. A paper path other than 0
  // prints Scroll.
  d.Add("Pixel Order = ", c->wRawPixelOrder == 1 ? "RGB" : "BGR");
  d.Add("Pixel Packing = ", c->wPixelPacking == 1 ? "PACKED" : "PLANAR");
  d.Words("Scan Modes Supported = ", c->dwScanModesSupported, kModes);
  d.Words("Scan Options Supported = ", c->dwScanOptionsSupported, kOptions);
  d.Words("Grey Channels Supported = ", c->wGreyChannelsSupported, kGrey);
  d.Add("Scanner Paper Path = ", c->wPaperPath == 0 ? "Flatbed" : "Scroll");
  d.Number("Gamma Table Size (obsolete)= ", c->wGammaTableSize);
  CommonGamma(d, c);
  QX_WRITE_DUMP(d);
}

void CTraceLog::DumpBufferInfo(const BUFFER_INFO* b, DWORD level) {
  if (!b || !IsLevelEnabled(level | TRACE_LEVEL_DUMP)) return;
  Dump d(" << BUFFER_INFO >>> ");
  d.Number("Bytes Per Line = ", b->dwBytesPerLine);
  d.Number("Pixel Width = ", b->dwPixelWidth);
  d.Number("Pixel Height = ", b->dwPixelHeight);
  QX_WRITE_DUMP(d);
}

void CTraceLog::DumpScannerParameters(const SCANNER_PARAMETERS* p, DWORD level) {
  if (!p || !IsLevelEnabled(level | TRACE_LEVEL_DUMP)) return;
  Dump d(" << SCANNER PARAMETERS >>> ");
  d.Number("PixelLeft = ", p->dwLeft);
  d.Number("PixelTop = ", p->dwTop);
  d.Number("PixelWidth = ", p->dwWidth);
  d.Number("PixelLength = ", p->dwLength);
  // Unlike the capability bit set, the scan mode is a single value, so only exactly 1, 2 or 4 are
  // named. For example, 3 prints "unknown type: 0x3".
  switch (p->dwScanMode) {
    case 1: d.Add("Scan Mode = ", "COLOR"); break;
    case 2: d.Add("Scan Mode = ", "GREYSCALE"); break;
    case 4: d.Add("Scan Mode = ", "BW"); break;
    default: d.Other("Scan Mode = ", p->dwScanMode);
  }
  d.Words("Scan Options = ", p->dwScanOptions, kParamOptions);
  d.Number("Bits Per Channel = ", p->byBitsPerChannel);
  d.Number("X Resolution = ", p->wXResolution);
  d.Number("Y Resolution = ", p->wYResolution);
  // The grey channel is also a single value; a combination of bits falls into the hex default.
  switch (p->wGreyChannel) {
    case 1: d.Add("Grey Channel = ", "RED "); break;
    case 2: d.Add("Grey Channel = ", "GREEN"); break;
    case 4: d.Add("Grey Channel = ", "BLUE "); break;
    case 8: d.Add("Grey Channel = ", "NTSC "); break;
    case 16: d.Add("Grey Channel = ", "Grey CCD "); break;
    default: d.Other("Grey Channel = ", p->wGreyChannel);
  }
  // Methods 0 to 3 are named, and anything else is printed in hex.
  switch (p->wScanMethod) {
    case 0: d.Add("Scan Method = ", "Flatbed"); break;
    case 1: d.Add("Scan Method = ", "ADF"); break;
    case 2: d.Add("Scan Method = ", "XPA Positive"); break;
    case 3: d.Add("Scan Method = ", "XPA Negative"); break;
    default: d.Other("Scan Method = ", p->wScanMethod);
  }
  QX_WRITE_DUMP(d);
}

void CTraceLog::DumpADFCapabilities(const ADF_CAPABILITIES* c, DWORD level) {
  if (!c || !IsLevelEnabled(level | TRACE_LEVEL_DUMP)) return;
  Dump d(" << ADF CAPABILITIES >>> ");
  // Field order: feeder head, geometry, modes, the obsolete gamma table size, then gamma.
  FeederHead(d, c);
  CommonGeometry(d, c);
  FeederModes(d, c);
  d.Number("Gamma Table Size (obsolete) = ", c->wGammaTableSize);
  CommonGamma(d, c);
  QX_WRITE_DUMP(d);
}

// Compared with the ADF dump, this adds page-detection flags, feeder options and duplex geometry,
// and leaves out the gamma table size.
void CTraceLog::DumpADF2Capabilities(const ADF2_CAPABILITIES* c, DWORD level) {
  if (!c || !IsLevelEnabled(level | TRACE_LEVEL_DUMP)) return;
  Dump d(" << ADF2_CAPABILITIES >>> ");
  FeederHead(d, c);
  d.Flag("ADF can detect end of page = ", c->byADFCanDetectEndOfPage);
  d.Flag("ADF can feed and detect page length = ", c->byADFFeedCanDetectLengthOfPage);
  d.Words("ADF Options Supported = ", c->dwADFOptionsSupported, kFeeder);
  CommonGeometry(d, c);
  Duplex(d, c);
  FeederModes(d, c);
  CommonGamma(d, c);
  QX_WRITE_DUMP(d);
}

void CTraceLog::DumpADF3Capabilities(const ADF3_CAPABILITIES* c, DWORD level) {
  if (!c || !IsLevelEnabled(level | TRACE_LEVEL_DUMP)) return;
  Dump d(" << ADF3_CAPABILITIES >>> ");
  FeederHead(d, c);
  d.Flag("ADF can detect end of page = ", c->byADFCanDetectEndOfPage);
  d.Flag("ADF can feed and detect page length = ", c->byADFFeedCanDetectLengthOfPage);
  d.Flag("ADF has Hardware Duplex toggle = ", c->byHasHWDuplexToggle);
  d.Flag("ADF reverses page order = ", c->byADFReverseOrder);
  // The toggle type is printed only when the device reports a toggle.
  if (c->byHasHWDuplexToggle) d.Words("ADF Hardware Duplex toggle type: ", c->wHWDuplexToggleType, kToggle);
  d.Words("ADF Options Supported = ", c->dwADFOptionsSupported, kFeeder);
  CommonGeometry(d, c);
  Duplex(d, c);
  FeederModes(d, c);
  CommonGamma(d, c);
  // Feeder capacity and rotation appear only in the ADF3 dump.
  d.Number("Max Feeder Capacity = ", c->wMaxFeederCapacity);
  d.Number("Rotation = ", c->wRotation);
  QX_WRITE_DUMP(d);
}
