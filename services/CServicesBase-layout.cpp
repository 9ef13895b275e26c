// CServicesBase: the page's control windows, their recorded rectangles, the stacking of the placed
// service buttons, the hand cursor over them and the masked pictures of the page.

#include <algorithm>

#include "CServicesBase.h"
#include "ServicesIds.h"

namespace {

// The recorded controls (buttons and labels by layout row, then the group boxes), followed by the
// other controls whose windows the page keeps.
constexpr int kControlIds[kPageControls] = {
    IDC_TOOLBOX,      IDC_TOOLBOX_TEXT,      IDC_LIGHTS,      IDC_LIGHTS_TEXT,      IDC_EWS_STATUS, IDC_EWS_STATUS_TEXT,
    IDC_EWS,          IDC_EWS_TEXT,          IDC_EWS_MEDIA,   IDC_EWS_MEDIA_TEXT,   IDC_CONFIG_PAGE, IDC_CONFIG_PAGE_TEXT,
    IDC_EWS_QUEUE,    IDC_EWS_QUEUE_TEXT,    IDC_QXVD,        IDC_QXVD_TEXT,        IDC_SUPPORT_SITE, IDC_SUPPORT_SITE_TEXT,
    IDC_EWS_DOCS,     IDC_EWS_DOCS_TEXT,     IDC_SUPPLIES,    IDC_SUPPLIES_TEXT,    IDC_CALIBRATE,  IDC_CALIBRATE_TEXT,
    IDC_EWS_TROUBLE,  IDC_EWS_TROUBLE_TEXT,  IDC_CAL_COLOR,   IDC_CAL_COLOR_TEXT,   IDC_CLEAN,      IDC_CLEAN_TEXT,
    IDC_COLOR_LOG,    IDC_COLOR_LOG_TEXT,    IDC_INET_GROUP,  IDC_SERVICES_GROUP,   IDC_INET_LIST,  IDC_INET_GO,
    IDC_INET_DESCRIPTION, IDC_INET_PICTURE, IDC_HELP_BUTTON};

int IndexOfControl(int id) {
  for (int i = 0; i < kPageControls; ++i) {
    if (kControlIds[i] == id) return i;
  }
  return -1;
}

// The rows of the page, top to bottom: a pair and an optional second pair beside it. The two
// programs share the first row and the colour usage log stands beside cleaning: with one row each
// the nine rows of a full model do not fit between the top of the device services and the logo.
struct LayoutRow {
  ServiceFlag flag;
  int button;
  int label;
  ServiceFlag secondFlag;  // SF_COUNT: none
  int secondButton;
  int secondLabel;
};
constexpr LayoutRow kRows[] = {
    {SF_TOOLBOX, IDC_TOOLBOX, IDC_TOOLBOX_TEXT, SF_QXVD, IDC_QXVD, IDC_QXVD_TEXT},
    {SF_HLP_WITH_LIGHTS, IDC_LIGHTS, IDC_LIGHTS_TEXT, SF_PRN_STAT, IDC_EWS_STATUS, IDC_EWS_STATUS_TEXT},
    {SF_EMBEDDED_SERVER, IDC_EWS, IDC_EWS_TEXT, SF_CK_MEDIA, IDC_EWS_MEDIA, IDC_EWS_MEDIA_TEXT},
    {SF_CONFIGURATION_PAGE, IDC_CONFIG_PAGE, IDC_CONFIG_PAGE_TEXT, SF_MANAGE_Q, IDC_EWS_QUEUE, IDC_EWS_QUEUE_TEXT},
    {SF_SUPPORT_WEBSITE, IDC_SUPPORT_SITE, IDC_SUPPORT_SITE_TEXT, SF_USER_HLP, IDC_EWS_DOCS, IDC_EWS_DOCS_TEXT},
    {SF_SUPP_INFO, IDC_SUPPLIES, IDC_SUPPLIES_TEXT, SF_COUNT, 0, 0},
    {SF_ALIGN, IDC_CALIBRATE, IDC_CALIBRATE_TEXT, SF_TROUBLE, IDC_EWS_TROUBLE, IDC_EWS_TROUBLE_TEXT},
    {SF_CALIBRATE_COLOR, IDC_CAL_COLOR, IDC_CAL_COLOR_TEXT, SF_COUNT, 0, 0},
    {SF_CLEAN, IDC_CLEAN, IDC_CLEAN_TEXT, SF_COLOR_USAGE_LOG, IDC_COLOR_LOG, IDC_COLOR_LOG_TEXT},
};

// The procedure the page replaced on its service buttons (one for all of them).
WNDPROC g_buttonProc = nullptr;

// Copies the masked picture over a control: the screen under the control, the image XOR-ed in, the
// mask AND-ed, the image XOR-ed again (the mask white where the background stays).
void BlendMasked(HDC dc, HMODULE module, UINT imageId, UINT maskId, int left, int top, int width, int height,
                 int pictureLeft, int pictureTop) {
  HDC work = CreateCompatibleDC(dc);
  HDC image = CreateCompatibleDC(dc);
  HDC mask = CreateCompatibleDC(dc);
  HBITMAP imageBitmap = module ? LoadBitmapW(module, MAKEINTRESOURCEW(imageId)) : nullptr;
  HBITMAP maskBitmap = module ? LoadBitmapW(module, MAKEINTRESOURCEW(maskId)) : nullptr;
  HBITMAP workBitmap = width > 0 && height > 0 ? CreateCompatibleBitmap(dc, width, height) : nullptr;
  if (dc && work && image && mask && imageBitmap && maskBitmap && workBitmap) {
    HGDIOBJ oldWork = SelectObject(work, workBitmap);
    HGDIOBJ oldImage = SelectObject(image, imageBitmap);
    HGDIOBJ oldMask = SelectObject(mask, maskBitmap);
    BitBlt(work, 0, 0, width, height, dc, left, top, SRCCOPY);
    BitBlt(work, pictureLeft, pictureTop, width, height, image, 0, 0, SRCINVERT);
    BitBlt(work, pictureLeft, pictureTop, width, height, mask, 0, 0, SRCAND);
    BitBlt(work, pictureLeft, pictureTop, width, height, image, 0, 0, SRCINVERT);
    BitBlt(dc, left, top, width, height, work, 0, 0, SRCCOPY);
    SelectObject(work, oldWork);
    SelectObject(image, oldImage);
    SelectObject(mask, oldMask);
  }
  if (workBitmap) DeleteObject(workBitmap);
  if (imageBitmap) DeleteObject(imageBitmap);
  if (maskBitmap) DeleteObject(maskBitmap);
  if (work) DeleteDC(work);
  if (image) DeleteDC(image);
  if (mask) DeleteDC(mask);
}

// The control's window rectangle in the client coordinates of `window`.
bool ClientRectOf(HWND window, HWND control, RECT* rect) {
  if (!control || !GetWindowRect(control, rect)) return false;
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(rect), 2);
  return true;
}

}  // namespace

HWND CServicesBase::ControlWindow(int id) const {
  int index = IndexOfControl(id);
  return index < 0 ? nullptr : m_hControls[index];
}

void CServicesBase::KeepButtonBitmap(int button, HBITMAP picture) {
  int index = IndexOfControl(button);
  // The service buttons stand before their labels at the even places of the recorded controls.
  if (!picture || index < 0 || index >= 2 * kButtonBitmaps || index % 2 != 0) return;
  HBITMAP& slot = m_hButtonBitmaps[index / 2];
  if (slot && slot != picture) DeleteObject(slot);
  slot = picture;
}

void CServicesBase::GetPageControls(HWND page) {
  for (int i = 0; i < kPageControls; ++i) m_hControls[i] = GetDlgItem(page, kControlIds[i]);
}

void CServicesBase::MeasureControl(HWND page, HWND control, RECT* rect, LONG* width, LONG* height) {
  if (!control || !rect || !width || !height) return;
  RECT r{};
  if (!ClientRectOf(page, control, &r)) return;
  *rect = r;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

void CServicesBase::RecordLayout(HWND page) {
  for (int i = 0; i < kLayoutControls; ++i) {
    MeasureControl(page, m_hControls[i], &m_layout[i].rect, &m_layout[i].width, &m_layout[i].height);
  }
}

void CServicesBase::ArrangeServiceButtons(int count) {
  if (count < 1) return;
  int gap = 40 / count;
  auto at = [this](int id) -> const ControlLayout& { return m_layout[IndexOfControl(id)]; };
  auto move = [this, &at](int id, LONG x, LONG y) {
    SetWindowPos(ControlWindow(id), HWND_BOTTOM, x, y, at(id).width, at(id).height, SWP_NOZORDER | SWP_NOCOPYBITS);
  };
  float y = 0;
  const ControlLayout& group = at(IDC_SERVICES_GROUP);
  LONG bottom = group.rect.bottom;
  if (m_fShown[SF_INET_LIST]) {
    y = static_cast<float>(at(IDC_LIGHTS_TEXT).rect.top);
  } else {
    y = static_cast<float>(at(IDC_TOOLBOX).rect.top);
    const ControlLayout& inet = at(IDC_INET_GROUP);
    move(IDC_SERVICES_GROUP, inet.rect.left, inet.rect.top);
    bottom = inet.rect.top + group.height;
  }
  // The rows stay inside the device services' frame and above the logo: where the rows' own
  // heights leave less room than the usual gaps, the gap is what the room allows.
  bottom -= GetSystemMetrics(SM_CYEDGE);
  HWND page = GetParent(ControlWindow(IDC_SERVICES_GROUP));
  RECT logo{};
  if (page && ClientRectOf(page, GetDlgItem(page, IDC_LOGO), &logo) && logo.top < bottom) bottom = logo.top;
  int rows = 0;
  LONG heights = 0;
  for (const LayoutRow& row : kRows) {
    bool second = row.secondFlag != SF_COUNT && m_fShown[row.secondFlag];
    if (!m_fShown[row.flag] && !second) continue;
    ++rows;
    heights += at(m_fShown[row.flag] ? row.button : row.secondButton).height;
  }
  if (rows > 1) {
    LONG room = bottom - static_cast<LONG>(y) - heights;
    gap = std::max(0, std::min(gap, static_cast<int>(room / (rows - 1))));
  }
  for (const LayoutRow& row : kRows) {
    bool placed = m_fShown[row.flag] != FALSE;
    if (placed) {
      move(row.button, at(row.button).rect.left, static_cast<LONG>(y));
      move(row.label, at(row.label).rect.left, static_cast<LONG>(y));
      y += static_cast<float>(at(row.button).height + gap);
    }
    if (row.secondFlag == SF_COUNT || !m_fShown[row.secondFlag]) continue;
    if (placed) {
      LONG x = at(row.label).rect.right;
      LONG height = row.secondButton == IDC_EWS_QUEUE ? at(IDC_EWS_QUEUE).height : at(row.button).height;
      LONG top = static_cast<LONG>(y) - height;
      move(row.secondButton, x, top);
      // The label stands beside its own button, on the row just placed.
      move(row.secondLabel, x + at(row.secondButton).width + gap, top);
    } else {
      move(row.secondButton, at(row.button).rect.left, static_cast<LONG>(y));
      move(row.secondLabel, at(row.label).rect.left, static_cast<LONG>(y));
      y += static_cast<float>(at(row.secondButton).height + gap);
    }
  }
}

void CServicesBase::SubclassServiceButton(HWND button) {
  if (!button) return;
  WNDPROC previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ServiceButtonProc)));
  if (previous && previous != &ServiceButtonProc) g_buttonProc = previous;
}

LRESULT CALLBACK ServiceButtonProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN) SetCursor(LoadCursorW(nullptr, IDC_HAND));
  return g_buttonProc ? CallWindowProcW(g_buttonProc, window, msg, wParam, lParam)
                      : DefWindowProcW(window, msg, wParam, lParam);
}

void CServicesBase::DrawLogoBitmap(HWND page, HDC dc, UINT imageId, UINT maskId, int controlId, HMODULE module) {
  RECT r{};
  if (!ClientRectOf(page, GetDlgItem(page, controlId), &r)) return;
  int width = r.right - r.left, height = r.bottom - r.top;
  int imageHeight = height;
  if (module) {
    HBITMAP probe = LoadBitmapW(module, MAKEINTRESOURCEW(imageId));
    BITMAP info{};
    if (probe && GetObjectW(probe, sizeof(info), &info)) imageHeight = info.bmHeight;
    if (probe) DeleteObject(probe);
  }
  // The picture's lower edge on the control's lower edge.
  int top = r.top + height - imageHeight;
  BlendMasked(dc, module, imageId, maskId, r.left, top, width, imageHeight, 0, 0);
}

void CServicesBase::DrawMaskedBitmap(HWND window, HDC dc, UINT imageId, UINT maskId, int controlId, HMODULE module) {
  RECT r{};
  if (!ClientRectOf(window, GetDlgItem(window, controlId), &r)) return;
  BlendMasked(dc, module, imageId, maskId, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0);
}
