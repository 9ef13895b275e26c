// Fuzzing entry of an application's private devmode read by the Effects tab: the watermark check
// before the sheet opens, the scale and the tab's preview state, painted.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes are the plug-in's private devmode of a document (cut or zero-padded to its size), as
// an application hands it in; the Effects tab checks its watermark against the printer's list,
// fills its preview state from it and paints it. Aborts when a text leaves its field, the scale
// or the watermark size reach the picture out of range, or a check leaves a name unlisted.
void EffectsDevmodeFuzzOne(const uint8_t* data, size_t size);
