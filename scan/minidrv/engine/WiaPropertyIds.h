// Item property ids the engine exchanges with the front end: the standard WIA ids it reads and
// writes, the front end's private tone properties and the scanner-profile byte vectors.
#pragma once

#include "platform/Types.h"

constexpr DWORD WIA_IPA_DATATYPE = 4103;
constexpr DWORD WIA_IPA_TYMED = 4108;
constexpr DWORD WIA_IPS_XPOS = 6149;
constexpr DWORD WIA_IPS_YPOS = 6150;
constexpr DWORD WIA_IPS_XEXTENT = 6151;
constexpr DWORD WIA_IPS_YEXTENT = 6152;
constexpr DWORD WIA_IPS_BRIGHTNESS = 6154;
constexpr DWORD WIA_IPS_CONTRAST = 6155;
constexpr DWORD WIA_IPS_THRESHOLD = 6159;

constexpr DWORD WIA_IPS_PRIV_TMA_METHOD = 71684;
constexpr DWORD WIA_IPS_PRIV_EXPOSURE_METHOD = 71688;
constexpr DWORD WIA_IPS_PRIV_HIGHLIGHT = 71691;
constexpr DWORD WIA_IPS_PRIV_SHADOW = 71692;
constexpr DWORD WIA_IPS_PRIV_MIDTONE = 71693;
constexpr DWORD WIA_IPS_PRIV_GAMMA = 71694;
constexpr DWORD WIA_IPS_PRIV_HUE_X = 71695;
constexpr DWORD WIA_IPS_PRIV_HUE_Y = 71696;
constexpr DWORD WIA_IPS_PRIV_SHARPEN = 71697;
constexpr DWORD WIA_IPS_PRIV_SATURATION = 71698;
constexpr DWORD WIA_IPS_PRIV_SMOOTHING = 71721;

// Scanner-profile records published by the front end as byte vectors.
constexpr DWORD WIA_IPS_PRIV_SPF_DEFAULTS = 71700;
constexpr DWORD WIA_IPS_PRIV_SPF_FB_MATRIX = 71701;
constexpr DWORD WIA_IPS_PRIV_SPF_SLIDE_MATRIX = 71702;
constexpr DWORD WIA_IPS_PRIV_SPF_ADF_MATRIX = 71703;
constexpr DWORD WIA_IPS_PRIV_SPF_FB_COEFFS = 71704;
constexpr DWORD WIA_IPS_PRIV_SPF_ADF_COEFFS = 71705;
constexpr DWORD WIA_IPS_PRIV_SPF_SLIDE_COEFFS = 71706;
constexpr DWORD WIA_IPS_PRIV_SPF_NEG_COEFFS = 71708;
constexpr DWORD WIA_IPS_PRIV_SPF_GRAY = 71709;
constexpr DWORD WIA_IPS_PRIV_SPF_NEG6X3 = 71710;
constexpr DWORD WIA_IPS_PRIV_SPF_POST = 71711;
constexpr DWORD WIA_IPS_PRIV_SPF_SHARP_SMOOTH = 71712;
constexpr DWORD WIA_IPS_PRIV_SPF_SHARP_SMOOTH_2 = 71715;

// WIA_IPA_TYMED value of a transfer through the application's callback.
constexpr LONG kTymedCallback = 128;
