// PLACEHOLDER until the JPEG decoding transform is added: a weak table whose every slot refuses.
// The JPEG decoder's own definition of ipXformJpegDecode replaces it; delete this file then.
#include "ImagePipeline.h"

namespace {

WORD jpPlaceholderOpen(IP_XFORM_HANDLE*) { return IP_FATAL_ERROR; }
WORD jpPlaceholderSetInputFormat(IP_XFORM_HANDLE, PIP_IMAGE_FORMAT) { return IP_FATAL_ERROR; }
WORD jpPlaceholderSetOptions(IP_XFORM_HANDLE, DWORD_OR_PVOID*) { return IP_FATAL_ERROR; }
WORD jpPlaceholderGetHeaderSize(IP_XFORM_HANDLE, PDWORD) { return IP_FATAL_ERROR; }
WORD jpPlaceholderGetOutputFormat(IP_XFORM_HANDLE, DWORD, PBYTE, PDWORD, PDWORD, PIP_IMAGE_FORMAT,
                                  PIP_IMAGE_FORMAT) {
  return IP_FATAL_ERROR;
}
WORD jpPlaceholderGetBufferSizes(IP_XFORM_HANDLE, PDWORD, PDWORD) { return IP_FATAL_ERROR; }
WORD jpPlaceholderConvert(IP_XFORM_HANDLE, DWORD, PBYTE, PDWORD, PDWORD, DWORD, PBYTE, PDWORD, PDWORD) {
  return IP_FATAL_ERROR;
}
WORD jpPlaceholderNewPage(IP_XFORM_HANDLE) { return IP_FATAL_ERROR; }
WORD jpPlaceholderInsertData(IP_XFORM_HANDLE, DWORD) { return IP_FATAL_ERROR; }
WORD jpPlaceholderClose(IP_XFORM_HANDLE) { return IP_FATAL_ERROR; }

}  // namespace

__attribute__((weak)) IP_XFORM_FUNCS ipXformJpegDecode = {
    jpPlaceholderOpen,         jpPlaceholderSetInputFormat,  jpPlaceholderSetOptions, jpPlaceholderGetHeaderSize,
    jpPlaceholderGetOutputFormat, jpPlaceholderGetBufferSizes, jpPlaceholderConvert,    jpPlaceholderNewPage,
    jpPlaceholderInsertData,   jpPlaceholderClose,
};
