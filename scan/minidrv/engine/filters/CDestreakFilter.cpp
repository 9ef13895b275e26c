// Destreak filter of the input stage.
#include "CDestreakFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "AttributeIds.h"
#include "FilterSupport.h"
#include "platform/Files.h"
#include "platform/Modules.h"

using namespace filters;

namespace {

// Leading decimal integer of a text (0 without leading digits), as a settings value.
int32_t LeadingInteger(const char16_t* text) {
  // Skips spaces and tabs, takes one optional sign, then reads digits and ignores whatever follows
  // them, so "12 px" gives 12 and "-x" gives 0.
  int64_t v = 0;
  bool negative = false;
  const char16_t* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  // Digits stop being taken once the value reaches 1000000, so at most seven are read (9999999 at
  // most) and the cast to int32_t cannot overflow.
  for (; *p >= u'0' && *p <= u'9' && v < 1000000; ++p) v = v * 10 + (*p - u'0');
  return static_cast<int32_t>(negative ? -v : v);
}

// Reads one key of section "Streak"; the empty default stands for a missing key or an empty value,
// which gives the fallback. Text without digits parses as 0 and is then judged by the check like a
// written 0.
int32_t ReadKey(const std::u16string& file, const char16_t* key, bool (*valid)(int32_t), int32_t fallback) {
  WCHAR text[260] = {};
  GetPrivateProfileStringW(u"Streak", key, u"", text, 260, file.c_str());
  if (text[0] == 0) return fallback;
  const int32_t v = LeadingInteger(text);
  return valid(v) ? v : fallback;
}

}  // namespace

// With no file name, which is what DestreakSettingsFile gives when it cannot find the path, both
// fields keep their defaults of 2 and 5 and no file is read.
DestreakSettings ReadDestreakSettings(const std::u16string& file) {
  DestreakSettings settings;
  if (file.empty()) return settings;
  settings.restrictionRule = ReadKey(file, u"Use Restrictions", [](int32_t v) { return v >= 0 && v <= 5; }, 2);
  settings.meanSize = ReadKey(file, u"Destreak kernel size", [](int32_t v) { return v == 3 || v == 5; }, 5);
  return settings;
}

std::u16string DestreakSettingsFile() {
  // The folder of the module this code is linked into, never that of the program that loaded it.
  HMODULE self = nullptr;
  // The address of this very function picks the module that contains it, and the
  // unchanged-refcount flag means the handle needs no release.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&DestreakSettingsFile), &self))
    return {};
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  // A result of MAX_PATH or more means the path was cut short, so no file name is built from it.
  if (n == 0 || n >= MAX_PATH) return {};
  std::u16string file(path, n);
  const size_t slash = file.rfind(u'\\');
  if (slash == std::u16string::npos) return {};
  // Cuts the module's file name at its last backslash, so a module at C:\dir\drv.dll gives
  // C:\dir\streak.ini.
  file.resize(slash);
  file += u"\\streak.ini";
  return file;
}

CDestreakFilter::CDestreakFilter(AttributeBus* bus) : CKernelFilterNode(bus) {
  // SubscribeAndFire runs OnAttributeChanged for each id at once, so the mode, channel and limit
  // fields hold the bus values before the first open; the settings file is then read once for each
  // node.
  for (int32_t id : {DV_ATTR_DESTREAK_REFLECTIVE, DV_ATTR_DESTREAK_TRANSPARENCY, DV_ATTR_DESTREAK_CHANNEL,
                     DV_ATTR_DESTREAK_REFERENCE, DV_ATTR_DESTREAK_THRESHOLD, DV_ATTR_DESTREAK_LEVEL})
    SubscribeAndFire(this, id);
  const DestreakSettings settings = ReadDestreakSettings(DestreakSettingsFile());
  restrictionRule = settings.restrictionRule;
  meanSize = settings.meanSize;
}

CDestreakFilter::~CDestreakFilter() {
  for (int32_t id : {DV_ATTR_DESTREAK_REFLECTIVE, DV_ATTR_DESTREAK_TRANSPARENCY, DV_ATTR_DESTREAK_CHANNEL,
                     DV_ATTR_DESTREAK_REFERENCE, DV_ATTR_DESTREAK_THRESHOLD, DV_ATTR_DESTREAK_LEVEL})
    Unsubscribe(this, id);
}

void CDestreakFilter::OnAttributeChanged(int32_t id) {
  // Each value is checked or clamped here, so OnOpen and the filter code use the fields without
  // further tests.
  const int32_t v = static_cast<int32_t>(GetAttributeLong(this, id));
  switch (id) {
    // A mode outside 0 to 2 turns the filter off for that medium.
    case DV_ATTR_DESTREAK_TRANSPARENCY: transparencyMode = v >= 0 && v <= 2 ? v : 0; break;
    case DV_ATTR_DESTREAK_REFLECTIVE: reflectiveMode = v >= 0 && v <= 2 ? v : 0; break;
    case DV_ATTR_DESTREAK_CHANNEL:
      // Channel values 1 to 3 select channel 0 to 2; any other value disables the filter but
      // leaves the last channel in place.
      enabled = v >= 1 && v <= 3;
      if (enabled) channel = v - 1;
      break;
    case DV_ATTR_DESTREAK_REFERENCE:
      // Reference values 1 to 3 turn on rebuilding the other channels from local means; the
      // reference index itself only changes the base channel when channel 1 detects.
      restrict = v >= 1 && v <= 3;
      if (restrict) reference = v - 1;
      break;
    // Negative limits become 0; a mean threshold of 0 makes every near test in FilterColor false,
    // so rules 1 to 5 change nothing.
    case DV_ATTR_DESTREAK_THRESHOLD: meanThreshold = std::max(0, v); break;
    case DV_ATTR_DESTREAK_LEVEL: darkLevel = std::max(0, v); break;
    default: break;
  }
}

PipelineStatus CDestreakFilter::OnOpen() {
  const bool t = GetAttributeLong(this, DV_ATTR_TRANSPARENCY) != 0;
  windowOff = !enabled || (t && transparencyMode == 0) || (!t && reflectiveMode == 0) || inputFormat.layout != 2 ||
              inputFormat.formatCode == 24 || inputFormat.formatCode == 26 || inputFormat.width < 9;
  // Mode 1 keeps a tap spacing of 1, and mode 2 takes one by resolution below; mode 0 leaves step
  // at 0, which FilterLine treats as off, and keeps the previous strength.
  step = t ? transparencyMode : reflectiveMode;
  const int32_t r = inputFormat.xResolution;
  // Resolution class from the horizontal dpi, from 0 at 1201 and above down to 7 at 75 and below;
  // 300 dpi falls in class 3.
  const int band = r >= 1201 ? 0 : r >= 601 ? 1 : r >= 301 ? 2 : r >= 201 ? 3 : r >= 151 ? 4 : r >= 101 ? 5 : r >= 76 ? 6 : 7;
  if (step == 1) {
    static constexpr double kStrength[8] = {4.0, 2.0, 1.0, 0.5, 0.333, 0.25, 0.16, 0.125};
    strength = kStrength[band];
  } else if (step == 2) {
    // Mode 2 widens the tap spacing at high resolution: 1200 dpi (class 1) gives step 2 and
    // strength 2.0, while 300 dpi gives step 1 and strength 1.0.
    static constexpr int32_t kStep[8] = {3, 2, 1, 1, 1, 1, 1, 1};
    static constexpr double kStrength[8] = {2.5, 2.0, 2.0, 1.0, 0.75, 0.5, 0.375, 0.25};
    step = kStep[band];
    strength = kStrength[band];
  }
  // The five weights add up to 1.0, so a flat run of samples smooths to itself.
  static constexpr double kWeights[5] = {0.138, 0.222, 0.28, 0.222, 0.138};
  std::copy(kWeights, kWeights + 5, weights);
  linesDone = 0;
  const size_t w = static_cast<size_t>(std::max(0, inputFormat.width));
  // Each buffer gets one extra element so that a zero width still allocates; rootLine is sized in
  // bytesPerLine elements, which covers the 3 * width 16-bit samples of a colour line.
  smoothed.reset(new (std::nothrow) double[w + 1]);
  rootLine.reset(new (std::nothrow) uint16_t[static_cast<size_t>(std::max(0, inputFormat.bytesPerLine)) + 1]);
  squareTable.reset(new (std::nothrow) uint16_t[65536]);
  rootTable.reset(new (std::nothrow) uint16_t[65536]);
  if (!smoothed || !rootLine || !squareTable || !rootTable) return kStatusOutOfMemory;
  for (uint32_t i = 0; i < 65536; ++i) {
    // rootTable maps a sample to 256 * sqrt(i) and squareTable maps that back, e.g. 16384 -> 32768
    // -> 16384; 65535 maps to 65535, so both tables stay within 16 bits.
    squareTable[i] = static_cast<uint16_t>((static_cast<uint64_t>(i) * i) >> 16);
    rootTable[i] = static_cast<uint16_t>(std::trunc(std::sqrt(i * 65536.0)));
  }
  return CKernelFilterNode::OnOpen();
}

PipelineStatus CDestreakFilter::OnClose() {
  smoothed.reset();
  rootLine.reset();
  squareTable.reset();
  rootTable.reset();
  return kStatusOk;
}

void CDestreakFilter::Smooth(const uint16_t* v, int32_t stride, int32_t w) {
  const int32_t a = step;
  for (int32_t x = 0; x < w; ++x) {
    // Within 2 * step of either end the five taps would leave the line, so those columns keep
    // their sample unsmoothed.
    if (x < 2 * a || x >= w - 2 * a) {
      smoothed[x] = v[x * stride];
      continue;
    }
    smoothed[x] = weights[0] * v[(x - 2 * a) * stride] + weights[1] * v[(x - a) * stride] + weights[2] * v[x * stride] +
                  weights[3] * v[(x + a) * stride] + weights[4] * v[(x + 2 * a) * stride];
  }
}

double CDestreakFilter::Correction(const uint16_t* v, int32_t stride, int32_t x) const {
  const int32_t a = step;
  const double s = v[x * stride];
  // Distances from the centre sample to the smoothed values one step left, at x and one step
  // right; callers only pass columns at least 2 * step from each end, so x - step and x + step
  // exist.
  const double dl = std::fabs(s - smoothed[x - a]);
  const double d0 = std::fabs(s - smoothed[x]);
  const double dr = std::fabs(s - smoothed[x + a]);
  const double m = std::min({dl, d0, dr});
  // The closest position, and any within 2 of it, gets weight 1, and farther ones get 3 / (excess
  // + 1); distances 0, 1 and 10 give weights 1, 1 and 3/11.
  const double wl = std::min(3 / (dl - m + 1), 1.0);
  const double w0 = std::min(3 / (d0 - m + 1), 1.0);
  const double wr = std::min(3 / (dr - m + 1), 1.0);
  const double total = wl + w0 + wr;
  // The result is strength times the weighted mean of the residuals (sample minus smoothed) at the
  // three positions, all in the square-root domain.
  return strength * ((v[(x - a) * stride] - smoothed[x - a]) * wl / total + (s - smoothed[x]) * w0 / total +
                     (v[(x + a) * stride] - smoothed[x + a]) * wr / total);
}

namespace {
// Clamping keeps the index within the 65536 entries of squareTable.
int32_t ToSample(double y) { return static_cast<int32_t>(std::trunc(std::clamp(y, 0.0, 65535.0))); }
}  // namespace

void CDestreakFilter::FilterGray(uint16_t* out, const uint16_t* centre) {
  const int32_t w = inputFormat.width;
  uint16_t* v = rootLine.get();
  for (int32_t i = 0; i < w; ++i) v[i] = rootTable[centre[i]];
  Smooth(v, 1, w);
  // Copying first leaves the 2 * step columns at each end as they came in; of the five lines, only
  // the centre one is used for gray.
  std::memcpy(out, centre, static_cast<size_t>(w) * 2);
  for (int32_t x = 2 * step; x < w - 2 * step; ++x) out[x] = squareTable[ToSample(v[x] + Correction(v, 1, x))];
}

void CDestreakFilter::FilterColor(uint16_t* out, const uint8_t* const* lines) {
  const int32_t w = inputFormat.width;
  const int32_t a = step;
  const uint16_t* centre = Samples(lines[2]);
  uint16_t* root = rootLine.get();
  // All three channels go into the root domain; only the detection channel, read with stride 3, is
  // smoothed, and its correction delta is later added to every channel of the pixel.
  for (int32_t i = 0; i < 3 * w; ++i) root[i] = rootTable[centre[i]];
  const int32_t c = channel;
  const uint16_t* v = root + c;
  Smooth(v, 3, w);
  std::memcpy(out, centre, static_cast<size_t>(w) * 6);

  const int32_t n = meanSize;
  const int32_t h = (n - 1) / 2;
  const int32_t firstLine = n == 3 ? 1 : 0;
  int32_t mean[3] = {0, 0, 0};
  // Sum of channel k of column x over the n lines of the mean window, in the square-root domain.
  auto column = [&](int32_t k, int32_t x) {
    int32_t sum = 0;
    for (int32_t l = firstLine; l < firstLine + n; ++l) sum += rootTable[Samples(lines[l])[3 * x + k]];
    return sum;
  };
  const int32_t area = n * n;
  if (restrict)
    for (int32_t k = 0; k < 3; ++k) {
      int32_t sum = 0;
      // Seeds the running window with the n - 1 columns up to 2 * step + h - 1; each loop step
      // adds column x + h before use and drops column x - h after, so the mean at x covers columns
      // x - h to x + h.
      for (int32_t x = 2 * a - h; x <= 2 * a + h - 1; ++x) sum += column(k, x);
      mean[k] = sum / area;
    }
  // The base channel carries the corrected value the others are rebuilt from: the detection
  // channel, except that detection on channel 1 with reference index 2 uses channel 2.
  const int32_t base = c == 0 ? 0 : (c == 1 && reference != 2 ? 1 : 2);
  for (int32_t x = 2 * a; x < w - 2 * a; ++x) {
    if (restrict)
      for (int32_t k = 0; k < 3; ++k) mean[k] += column(k, x + h) / area;
    const double delta = Correction(v, 3, x);
    const int32_t s[3] = {root[3 * x], root[3 * x + 1], root[3 * x + 2]};
    double y[3];
    bool white = false;
    for (int32_t k = 0; k < 3; ++k) y[k] = s[k] + delta;
    if (restrict) {
      const double b = s[base] + delta;
      // A rebuilt channel is the corrected base plus its local mean difference from the base, so
      // the base itself gets just b.
      auto rebuilt = [&](int32_t k) { return static_cast<double>(mean[k] - mean[base]) + b; };
      if (base != 2) {
        for (int32_t k = 0; k < 3; ++k) y[k] = rebuilt(k);
      } else {
        bool near[2], below[2], dark[2];
        for (int32_t k = 0; k < 2; ++k) {
          // near means the sample lies within meanThreshold of its local mean; below narrows that
          // to samples under the mean, and dark to means under channel 2's mean or under
          // darkLevel.
          near[k] = std::abs(mean[k] - s[k]) < meanThreshold;
          below[k] = s[k] < mean[k] && near[k];
          dark[k] = (mean[k] < mean[2] || mean[k] < darkLevel) && near[k];
        }
        y[2] = b;
        switch (restrictionRule) {
          case 0:
            y[0] = rebuilt(0);
            y[1] = rebuilt(1);
            break;
          case 1:
          case 2:
          case 3:
            for (int32_t k = 0; k < 2; ++k) {
              const bool take = restrictionRule == 1 ? near[k] : restrictionRule == 2 ? dark[k] : below[k];
              if (take) y[k] = rebuilt(k);
            }
            break;
          case 4:
            // When both channels are dark, rule 4 drops the correction: channel 2 keeps its raw
            // root value and the other two are rebuilt from it.
            if (dark[0] && dark[1]) {
              y[0] = static_cast<double>(mean[0] - mean[2]) + s[2];
              y[1] = static_cast<double>(mean[1] - mean[2]) + s[2];
              y[2] = s[2];
            }
            break;
          default:
            // Rule 5 paints the pixel white (65535 in all channels) when both channels are dark.
            white = dark[0] && dark[1];
            break;
        }
      }
    }
    for (int32_t k = 0; k < 3; ++k) out[3 * x + k] = white ? 65535 : squareTable[ToSample(y[k])];
    // Drops the leftmost column so the window is ready for x + 1.
    if (restrict)
      for (int32_t k = 0; k < 3; ++k) mean[k] -= column(k, x - h) / area;
  }
}

int32_t CDestreakFilter::FilterLine(uint8_t* out, const uint8_t* line0, const uint8_t* line1, const uint8_t* line2,
                                    const uint8_t* line3, const uint8_t* line4) {
  // Only layout 2 with a step above 0 is filtered, and only for one or three channels; otherwise
  // out is not written here, yet the line still counts as done.
  if (inputFormat.layout == 2 && step > 0) {
    const uint8_t* lines[5] = {line0, line1, line2, line3, line4};
    if (inputFormat.channels == 3) FilterColor(Samples(out), lines);
    else if (inputFormat.channels == 1) FilterGray(Samples(out), Samples(line2));
  }
  linesDone += 1;
  return 1;
}
