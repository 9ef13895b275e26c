// PreviewThreadContext: what the export shares with the document thread of one preview.
#pragma once

#include "PreviewRequest.h"

class CPreviewDocument;
class CPreviewFrame;

struct PreviewThreadContext {
  CPreviewDocument* pDocument = nullptr;
  CPreviewFrame* pFrame = nullptr;
  HMODULE hModule = nullptr;
  WCHAR wszTitle[256] = {};
  PreviewRequest* pRequest = nullptr;  // the working copy
};

// The document thread: builds the document from the working copy and attaches it to the frame.
DWORD WINAPI PreviewThreadProc(LPVOID parameter);
