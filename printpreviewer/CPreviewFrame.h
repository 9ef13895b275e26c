// CPreviewFrame: the preview's top-level window with its menu, toolbar, zoom box, rulers, status
// bar and canvas.
#pragma once

#include "CPreviewCanvas.h"
#include "platform/DragDrop.h"

class CPreviewFrame : public CPreviewWindowBase {
 public:
  explicit CPreviewFrame(HMODULE module);
  ~CPreviewFrame() override;
  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Attaches the built document (on the document thread): relabels the menu, sets the title and
  // the view. Returns the document attached before, for the caller to destroy.
  CPreviewDocument* AttachDocument(CPreviewDocument* document, const WCHAR* printerName, HMODULE module);

  HMODULE hResourceModule = nullptr;
  CRITICAL_SECTION cs;
  HWND hToolbar = nullptr;
  HWND hZoomBox = nullptr;
  CPreviewCanvas canvas;
  HMENU hMenu = nullptr;
  HMENU hZoomMenu = nullptr;
  UINT uZoomCommand = 33;
  BOOL fTwoPagesSwitched = FALSE;
  CPreviewDocument* pDocument = nullptr;
  BYTE bPrintResult = 0;
  BYTE bInches = 0;
  int nRulerThickness = 0;
  RECT rcTopRuler{}, rcLeftRuler{};
  HWND hStatus = nullptr;
  WCHAR wszTooltip[256] = {};

 private:
  void OnCreate();
  void CreateToolbar();
  void CreateZoomBox();
  RECT LayOut();
  void OnSize(int width, int height);
  void OnCommand(UINT command, UINT notification, HWND control);
  void Zoom(UINT command);
  void UpdateNavigation();
  void RelabelMenu(const WCHAR* printerName);
  void PaintRulers(HDC dc);
  void PaintRuler(HDC dc, bool top, int zero, const RECT& area);
  void OnDropFiles(HDROP drop);
};
