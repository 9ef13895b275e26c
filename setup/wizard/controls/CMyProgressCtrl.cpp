// CMyProgressCtrl: the skinned progress bar.
#include "CMyProgressCtrl.h"

#include <cstdio>

#include "AfxGdi.h"

CMyProgressCtrl::CMyProgressCtrl()
    : m_crRemaining(GetSysColor(COLOR_WINDOW)),
      m_crDone(GetSysColor(COLOR_HIGHLIGHT)),
      m_crTextOverDone(GetSysColor(COLOR_WINDOW)),
      m_crTextOverRemaining(GetSysColor(COLOR_HIGHLIGHT)) {}

BEGIN_MESSAGE_MAP(CMyProgressCtrl, CProgressCtrl)
  ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {
// The done fraction; a range with equal ends has nothing done (it would divide by zero).
double Fraction(const CMyProgressCtrl& bar) {
  int lower = 0, upper = 0;
  bar.GetRange(lower, upper);
  if (upper == lower) return 0.0;
  // Example: a range of 0 to 200 at position 50 gives 0.25.
  return double(bar.GetPos() - lower) / double(upper - lower);
}
}  // namespace

// The value is truncated, so 0.999 shows 99 until the bar is full.
int CMyProgressCtrl::GetPercent() const { return int(Fraction(*this) * 100); }

void CMyProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  double f = Fraction(*this);
  // The done width is the client width times the fraction, truncated; e.g. 120 pixels at 0.25
  // gives 30, so the split falls at x = 30.
  int done = int((client.right - client.left) * f);
  RECT donePart = client, restPart = client;
  donePart.right = done;
  restPart.left = done;
  HBRUSH doneBrush = CreateSolidBrush(m_crDone), restBrush = CreateSolidBrush(m_crRemaining);
  FillRect(dc, &donePart, doneBrush);
  FillRect(dc, &restPart, restBrush);
  DeleteObject(doneBrush);
  DeleteObject(restBrush);
  char percent[16];
  std::snprintf(percent, sizeof percent, "%d%%", int(f * 100));
  std::u16string text = AfxWide(percent);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  // The same centred text is drawn twice, each time clipped to one part and in that part's colour,
  // so a character that straddles the split changes colour partway across.
  for (int part = 0; part < 2; ++part) {
    const RECT& clip = part == 0 ? donePart : restPart;
    // An empty part (nothing done yet, or everything done) gets no clip region and no drawing.
    if (clip.right <= clip.left) continue;
    HRGN region = CreateRectRgnIndirect(&clip);
    SelectClipRgn(dc, region);
    SetTextColor(dc, part == 0 ? m_crTextOverDone : m_crTextOverRemaining);
    RECT all = client;
    DrawTextW(dc, text.c_str(), -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The clip is removed before the region is deleted, so the next pass and later drawing are not
    // clipped.
    SelectClipRgn(dc, nullptr);
    DeleteObject(region);
  }
  SelectObject(dc, oldFont);
}
