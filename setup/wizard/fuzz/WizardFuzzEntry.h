// Fuzzing entry of the wizard's reader of configure profiles, shared by the libFuzzer target and
// the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Takes the bytes as the configure profile and builds the skin and objects of each of its first
// sections as a page would (no window, no command run); aborts when a bound is broken. Returns 0.
int SkinProfileFuzzOne(const uint8_t* data, size_t size);
// Takes the bytes as a licence agreement file: decides rich text or plain text as the licence page
// does and streams the file into a rich-edit control; aborts when the control shows more
// characters than the file has bytes or a readable file does not stream. Returns 0.
int LicenseFileFuzzOne(const uint8_t* data, size_t size);
