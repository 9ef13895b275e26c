// PrivateDevmode: the plug-in's 6224-byte block behind the core driver's devmode. It is a stored
// format (printer defaults, user defaults, documents), so fields are named by offset.
#pragma once

#include "platform/Types.h"

namespace PrivateDevmode {

constexpr DWORD kSize = 6224;
constexpr DWORD kSignature = 'QXUI';  // bytes in memory: I, U, X, Q
constexpr DWORD kVersion = 0x00110010;

// Header.
constexpr size_t kOffSize = 0, kOffSignature = 4, kOffVersion = 8;
constexpr size_t kOffPrinterCode = 12, kOffColorMode = 16, kOffPdl = 20, kOffPrintProcessorKind = 24;
constexpr size_t kOffAdvancedMode = 36, kOffStartPageChosen = 44;
// Layout section.
constexpr size_t kOffOrientation = 48, kOffDuplex = 50, kOffLayoutWord = 52, kOffCopies = 54, kOffCollate = 56,
                 kOffTTOption = 58, kOffColor = 60, kOffIcmMethod = 64, kOffIcmIntent = 68, kOffFormName = 72,
                 kOffLayoutWord2 = 104, kOffPaperSize = 108, kOffPaperLength = 110, kOffPaperWidth = 112,
                 kOffExtras = 116;
// Watermark and scaling section.
constexpr size_t kOffWatermarkName = 236, kOffWatermarkText = 748, kOffWatermarkFont = 1260, kOffFitToOther = 1816,
                 kOffFitPaper = 1820, kOffScaleChoice = 1824, kOffScalePercent = 1828, kOffWatermarkFactor = 1844;
// Finishing section.
constexpr size_t kOffRotate90 = 1864, kOffBooklet = 1872, kOffPagesPerSheet = 1876, kOffFlipUp = 1884,
                 kOffFinishingFlags = 5524;
// Job storage section.
constexpr size_t kOffJobStorageOn = 1912, kOffJobUserName = 1928, kOffJobName = 2442, kOffUserNameKept = 3036;
// Paper section.
constexpr size_t kOffPairSource = 3060, kOffPairMedia = 3064, kOffQualitySel = 3084, kOffTrackedSource = 3104,
                 kOffTrackedMedia = 3108, kOffRememberedSource = 3116, kOffReportQuality = 3140,
                 kOffQualityText = 3144, kOffPaperNames = 3664, kOffA4Region = 3964, kOffSourcePairs = 5624;
// Printing Shortcuts, texts and trailer.
constexpr size_t kOffShortcutShown = 3968, kOffShortcutName = 3972, kOffShortcutCustom = 4484,
                 kOffAppDescription = 4536, kOffAccountId = 4600, kOffHelpPath = 4728, kOffQuickSetName = 5240,
                 kOffShortcutEntries = 5404, kOffTrueTypeRule = 5500, kOffStartPage = 5504, kOffAppName = 5508,
                 kOffQuirkBits = 5680, kOffRawSpooling = 5684, kOffProgramPath = 5688, kOffSendAsBitmap = 6208,
                 kOffResolutionLimit = 6212, kOffEnhancedPcl5 = 6216, kOffEnhancedPcl5Tab = 6220;

// Device model and duplex fields of the feature model.
constexpr size_t kOffPrintColorAsGray = 184, kOffColorWords = 212, kOffWatermarkOn = 1812, kOffDiffFirstPage = 3068,
                 kOffFirstPageSource = 3072, kOffFirstPageMedia = 3076, kOffBackCover = 3080,
                 kOffBackCoverSource = 3096, kOffBackCoverMedia = 3100;
constexpr size_t kOffUnlistedSel = 40, kOffFitCompanion = 1848, kOffStraightPath = 1880, kOffManualDuplex = 1888,
                 kOffManualFeedFaceUp = 1900, kOffOutputFaceUp = 1904, kOffJobRetentionCompanion = 1920,
                 kOffJobRetentionMode = 2956, kOffJrDiskConstraint = 2960, kOffJrAllowedWithDisk = 2964,
                 kOffJrAllowedWithoutDisk = 2988, kOffJrConstraintFlag = 3012, kOffJrConstraintNumber = 3016,
                 kOffHardDiskUsable = 3020, kOffJobRetentionInstalled = 3024, kOffInstalledMemory = 3028,
                 kOffOutputBinItem = 3032, kOffDuplicateNameFeature = 3048, kOffDuplicateNameVntq = 3052,
                 kOffMaxResolution = 3112, kOffManualDuplexTable = 5404;

// Fields of the watermark, layout and model sections that the feature model, the pages and the
// driver-data items name.
constexpr size_t kOffTintwise = 128, kOffWatermarkAngle = 1772, kOffWatermarkSize = 1776,
                 kOffWatermarkEscapement = 1780, kOffWatermarkShade = 1784, kOffWatermarkStyle = 1788,
                 kOffWatermarkColor = 1796, kOffWatermarkFirstPage = 1840, kOffPageBorders = 1852,
                 kOffNUpOrder = 1856, kOffRotated = 1860, kOffEconoMode = 3088, kOffLogoFirst = 5672,
                 kOffLogoSecond = 5676;
// The poster rule keeps its companion value in the watermark's first-page field.
constexpr size_t kOffPosterCompanion = kOffWatermarkFirstPage;
// The roll width in whole inches (large-format printers).
constexpr size_t kOffRollWidth = 3120;

// PDL values of the feature model.
enum Pdl : DWORD { INVALID_PDL = 0, PDL_PCL5 = 1, PDL_PCL6 = 2, PDL_PS = 3, PDL_PCL3 = 4, PDL_QXGL2 = 5 };

}  // namespace PrivateDevmode
