// Drawing area of the platform stand-in: device contexts on bitmaps and windows, pens, brushes,
// fonts, regions, lines, shapes, text, blits, DIBs and the platform's drawing helpers.
#pragma once

#include "platform/Errors.h"
#include "platform/Resources.h"
#include "platform/Types.h"

DECLARE_PLATFORM_HANDLE(HDC);
DECLARE_PLATFORM_HANDLE(HPEN);
DECLARE_PLATFORM_HANDLE(HBRUSH);
DECLARE_PLATFORM_HANDLE(HFONT);
DECLARE_PLATFORM_HANDLE(HRGN);
DECLARE_PLATFORM_HANDLE(HPALETTE);
typedef void* HGDIOBJ;
typedef int* LPINT;
typedef DWORD_PTR* PDWORD_PTR;

typedef COLORREF* LPCOLORREF;
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
#define CLR_INVALID 0xFFFFFFFFu
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)
#define GDI_ERROR 0xFFFFFFFFu

// COLORREF, RGB, POINT, SIZE and RECT are in Types.h.
typedef struct tagPOINTS {
  SHORT x;
  SHORT y;
} POINTS;

// ---- Bitmaps and DIBs ----

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14, "bitmap file header layout");

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40, "DIB header layout");

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION;

#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04

// ---- Objects ----

typedef struct tagLOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN;
typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
} LOGBRUSH;

#define LF_FACESIZE 32
typedef struct tagLOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *LPTEXTMETRICW;

typedef struct tagXFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
} XFORM, *LPXFORM;

typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION;
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

typedef USHORT COLOR16;
typedef struct _TRIVERTEX {
  LONG x;
  LONG y;
  COLOR16 Red;
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX;
typedef struct _GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
} GRADIENT_RECT;
typedef struct _GRADIENT_TRIANGLE {
  ULONG Vertex1;
  ULONG Vertex2;
  ULONG Vertex3;
} GRADIENT_TRIANGLE;
#define GRADIENT_FILL_RECT_H 0x00
#define GRADIENT_FILL_RECT_V 0x01
#define GRADIENT_FILL_TRIANGLE 0x02

// Pen styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000

// Brush styles and hatches.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// Object types (GetObjectType).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

// Fonts.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

// Background modes, ROP2 codes, fill modes, stretch modes, graphics modes, mapping modes.
#define TRANSPARENT 1
#define OPAQUE 2
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define MWT_IDENTITY 1
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define LAYOUT_RTL 0x00000001
#define LAYOUT_BITMAPORIENTATIONPRESERVED 0x00000008
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

// Raster operations.
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u
#define NOMIRRORBITMAP 0x80000000u
#define CAPTUREBLT 0x40000000u

// Text alignment and ExtTextOut options.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_NUMERICSLOCAL 0x0400
#define ETO_NUMERICSLATIN 0x0800
#define ETO_IGNORELANGUAGE 0x1000
#define ETO_PDY 0x2000

// DrawText formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

// Region combination and results.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

// Flood fill.
#define FLOODFILLBORDER 0
#define FLOODFILLSURFACE 1

// GetDeviceCaps indexes.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define CLIPCAPS 36
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SHADEBLENDCAPS 120
#define DT_RASDISPLAY 1
#define RC_BITBLT 1
#define RC_BITMAP64 8
#define RC_DI_BITMAP 0x0080
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000
#define SB_CONST_ALPHA 0x00000001
#define SB_PIXEL_ALPHA 0x00000002
#define SB_GRAD_RECT 0x00000010
#define SB_GRAD_TRI 0x00000020

// DrawEdge, DrawFrameControl.
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000
#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
#define DFCS_BUTTONCHECK 0x0000
#define DFCS_BUTTONRADIOIMAGE 0x0001
#define DFCS_BUTTONRADIOMASK 0x0002
#define DFCS_BUTTONRADIO 0x0004
#define DFCS_BUTTON3STATE 0x0008
#define DFCS_BUTTONPUSH 0x0010
#define DFCS_CAPTIONCLOSE 0x0000
#define DFCS_SCROLLUP 0x0000
#define DFCS_SCROLLDOWN 0x0001
#define DFCS_SCROLLLEFT 0x0002
#define DFCS_SCROLLRIGHT 0x0003
#define DFCS_SCROLLCOMBOBOX 0x0005
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_FLAT 0x4000
#define DFCS_MONO 0x8000

// LoadImageW.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008

// ---- Device contexts ----

// A memory device context (a 1 x 1 monochrome bitmap selected) like the given one (null: the
// screen). DeleteDC frees it.
PLATFORM_API HDC CreateCompatibleDC(HDC hdc);
// A device context on the display (driver "DISPLAY"), or on a printer of the spooler named by
// pwszDevice (any other driver text): the printer's driver gets the document events of the
// context, its jobs and its pages (see StartDocW). Null with ERROR_INVALID_PRINTER_NAME for an
// unknown printer, ERROR_INVALID_PARAMETER without a device name.
PLATFORM_API HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const void* pdm);
// A printer context also ends its open job (aborted) and sends DOCUMENTEVENT_DELETEDC.
PLATFORM_API BOOL DeleteDC(HDC hdc);

// ---- Printing through a printer device context ----

typedef struct _DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;  // null: the printer's default datatype
  DWORD fwType;
} DOCINFOW, *LPDOCINFOW;
#define SP_ERROR (-1)

// Starts a spooler job on the context's printer: DOCUMENTEVENT_STARTDOC, StartDocPrinterW, then
// DOCUMENTEVENT_STARTDOCPOST with the job id as input. The job id, or SP_ERROR.
PLATFORM_API int StartDocW(HDC hdc, const DOCINFOW* lpdi);
PLATFORM_API int StartPage(HDC hdc);
PLATFORM_API int EndPage(HDC hdc);
PLATFORM_API int EndDoc(HDC hdc);
// A driver escape of a printer context, answered by the core driver's render side: > 0 done,
// 0 not supported, < 0 an error (a context that is not a printer's: 0).
PLATFORM_API int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
// Selects a pen, brush, font, bitmap (memory contexts) or region (as the clip region) and returns
// the object it replaces (for regions the region kind); HGDI_ERROR / null on failure.
PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
PLATFORM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
PLATFORM_API int SaveDC(HDC hdc);
// Restores the state saved by SaveDC; a negative level counts back from the latest.
PLATFORM_API BOOL RestoreDC(HDC hdc, int nSavedDC);
PLATFORM_API int GetDeviceCaps(HDC hdc, int index);
PLATFORM_API DWORD SetLayout(HDC hdc, DWORD l);
PLATFORM_API DWORD GetLayout(HDC hdc);

// ---- Objects ----

PLATFORM_API HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
PLATFORM_API HPEN CreatePenIndirect(const LOGPEN* plpen);
PLATFORM_API HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                               const DWORD* pstyle);
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_API HBRUSH CreateHatchBrush(int iHatch, COLORREF color);
// A brush whose 8 x 8 pattern is the top left of the bitmap (monochrome bitmaps take the
// context's text and background colours).
PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP hbm);
PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* lplf);
PLATFORM_API HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                               DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                               DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                               LPCWSTR pszFaceName);
PLATFORM_API HGDIOBJ GetStockObject(int i);
// Stock objects are not deleted (TRUE, nothing happens); an object selected into a context is
// not deleted (FALSE).
PLATFORM_API BOOL DeleteObject(HGDIOBJ ho);
PLATFORM_API int GetObjectW(HGDIOBJ h, int c, LPVOID pv);
PLATFORM_API DWORD GetObjectType(HGDIOBJ h);
PLATFORM_API COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF SetDCPenColor(HDC hdc, COLORREF color);
PLATFORM_API BOOL UnrealizeObject(HGDIOBJ h);

// Bitmaps. A compatible bitmap takes the context's colour depth (a new memory context has a
// monochrome 1 x 1 bitmap, so a compatible bitmap of it is monochrome).
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
PLATFORM_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
// A bitmap whose bits the caller reads and writes at *ppvBits (1, 4, 8, 16, 24 or 32 bits per
// pixel, bottom-up unless the height is negative, with the colour table of the header).
PLATFORM_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                      DWORD offset);
PLATFORM_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                                    const BITMAPINFO* pbmi, UINT iUsage);
// Reads rows [start, start + cLines) of the bitmap in the DIB format of lpbmi (null lpvBits fills
// in the header only). Returns the number of rows.
PLATFORM_API int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                           UINT usage);
PLATFORM_API int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
                           UINT ColorUse);
PLATFORM_API BOOL GetBitmapDimensionEx(HBITMAP hbit, LPSIZE lpsize);
PLATFORM_API UINT SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq);

// Palettes are accepted and change nothing (the surfaces are true colour).
typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY;
typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE;
PLATFORM_API HPALETTE CreatePalette(const LOGPALETTE* plpal);
PLATFORM_API HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
PLATFORM_API UINT RealizePalette(HDC hdc);
// The 256-entry half-tone palette (inert like every palette: drawing stays true colour).
PLATFORM_API HPALETTE CreateHalftonePalette(HDC hdc);
// Maps the context's pixels to the realised palette: nothing to do on true-colour surfaces.
PLATFORM_API BOOL UpdateColors(HDC hdc);

// ---- Attributes ----

PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF GetTextColor(HDC hdc);
PLATFORM_API COLORREF SetBkColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF GetBkColor(HDC hdc);
PLATFORM_API int SetBkMode(HDC hdc, int mode);
PLATFORM_API int GetBkMode(HDC hdc);
PLATFORM_API int SetROP2(HDC hdc, int rop2);
PLATFORM_API int GetROP2(HDC hdc);
PLATFORM_API UINT SetTextAlign(HDC hdc, UINT align);
PLATFORM_API UINT GetTextAlign(HDC hdc);
PLATFORM_API int SetStretchBltMode(HDC hdc, int mode);
PLATFORM_API int GetStretchBltMode(HDC hdc);
PLATFORM_API int SetPolyFillMode(HDC hdc, int mode);
PLATFORM_API int GetPolyFillMode(HDC hdc);
PLATFORM_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API int SetTextCharacterExtra(HDC hdc, int extra);
PLATFORM_API int SetArcDirection(HDC hdc, int dir);

// ---- Coordinates ----

PLATFORM_API int SetMapMode(HDC hdc, int iMode);
PLATFORM_API int GetMapMode(HDC hdc);
PLATFORM_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API BOOL GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
PLATFORM_API BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
PLATFORM_API BOOL GetWindowExtEx(HDC hdc, LPSIZE lpsize);
PLATFORM_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
PLATFORM_API BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
PLATFORM_API BOOL GetViewportExtEx(HDC hdc, LPSIZE lpsize);
PLATFORM_API BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API int SetGraphicsMode(HDC hdc, int iMode);
PLATFORM_API int GetGraphicsMode(HDC hdc);
// World transforms need GM_ADVANCED (FALSE otherwise).
PLATFORM_API BOOL SetWorldTransform(HDC hdc, const XFORM* lpxf);
PLATFORM_API BOOL GetWorldTransform(HDC hdc, LPXFORM lpxf);
PLATFORM_API BOOL ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode);
PLATFORM_API BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c);
PLATFORM_API BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c);

// ---- Lines and shapes ----

PLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
PLATFORM_API BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
// Draws from the current position to (x, y), which is not drawn, and moves there.
PLATFORM_API BOOL LineTo(HDC hdc, int x, int y);
PLATFORM_API BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
PLATFORM_API BOOL PolylineTo(HDC hdc, const POINT* apt, DWORD cpt);
PLATFORM_API BOOL PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz);
PLATFORM_API BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
// Drawing here is never batched: every call has reached its bitmap when it returns, so there is
// nothing to flush (TRUE).
PLATFORM_API BOOL GdiFlush(void);
PLATFORM_API BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
// Outlined with the pen and filled with the brush; the right and bottom edges are excluded.
PLATFORM_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
PLATFORM_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
PLATFORM_API BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);
PLATFORM_API BOOL Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
PLATFORM_API BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
PLATFORM_API BOOL PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt);
PLATFORM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
PLATFORM_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
// CLR_INVALID outside the surface or the clip region.
PLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y);
PLATFORM_API BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type);
PLATFORM_API BOOL FloodFill(HDC hdc, int x, int y, COLORREF color);

// Paths (lines, polylines, Béziers, polygons, rectangles and ellipses recorded between
// BeginPath and EndPath).
PLATFORM_API BOOL BeginPath(HDC hdc);
PLATFORM_API BOOL EndPath(HDC hdc);
PLATFORM_API BOOL AbortPath(HDC hdc);
PLATFORM_API BOOL CloseFigure(HDC hdc);
PLATFORM_API BOOL StrokePath(HDC hdc);
PLATFORM_API BOOL FillPath(HDC hdc);
PLATFORM_API BOOL StrokeAndFillPath(HDC hdc);
PLATFORM_API HRGN PathToRegion(HDC hdc);
PLATFORM_API BOOL SelectClipPath(HDC hdc, int mode);

// ---- Rectangles (helpers of the window area that drawing uses too) ----

PLATFORM_API BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
PLATFORM_API BOOL SetRectEmpty(LPRECT lprc);
PLATFORM_API BOOL CopyRect(LPRECT lprcDst, const RECT* lprcSrc);
PLATFORM_API BOOL IsRectEmpty(const RECT* lprc);
PLATFORM_API BOOL EqualRect(const RECT* lprc1, const RECT* lprc2);
PLATFORM_API BOOL PtInRect(const RECT* lprc, POINT pt);
PLATFORM_API BOOL OffsetRect(LPRECT lprc, int dx, int dy);
PLATFORM_API BOOL InflateRect(LPRECT lprc, int dx, int dy);
PLATFORM_API BOOL IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
PLATFORM_API BOOL UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
PLATFORM_API BOOL SubtractRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);

PLATFORM_API int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
PLATFORM_API int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
PLATFORM_API BOOL InvertRect(HDC hDC, const RECT* lprc);
PLATFORM_API BOOL DrawFocusRect(HDC hDC, const RECT* lprc);
PLATFORM_API BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);
PLATFORM_API BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState);

// ---- Regions and clipping ----

PLATFORM_API HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
PLATFORM_API HRGN CreateRectRgnIndirect(const RECT* lprect);
PLATFORM_API HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h);
PLATFORM_API HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2);
PLATFORM_API HRGN CreateEllipticRgnIndirect(const RECT* lprect);
PLATFORM_API HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode);
// Combines src1 and src2 into dst (which must exist); returns the kind of the result or ERROR.
PLATFORM_API int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
PLATFORM_API BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
PLATFORM_API int OffsetRgn(HRGN hrgn, int x, int y);
PLATFORM_API int GetRgnBox(HRGN hrgn, LPRECT lprc);
PLATFORM_API BOOL PtInRegion(HRGN hrgn, int x, int y);
PLATFORM_API BOOL RectInRegion(HRGN hrgn, const RECT* lprect);
PLATFORM_API BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2);
PLATFORM_API BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
PLATFORM_API BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h);
PLATFORM_API BOOL PaintRgn(HDC hdc, HRGN hrgn);
PLATFORM_API BOOL InvertRgn(HDC hdc, HRGN hrgn);
// Region in device coordinates; null removes the clip region. Returns the kind of the new clip.
PLATFORM_API int SelectClipRgn(HDC hdc, HRGN hrgn);
PLATFORM_API int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
PLATFORM_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API int OffsetClipRgn(HDC hdc, int x, int y);
PLATFORM_API int GetClipBox(HDC hdc, LPRECT lprect);
// 1 and a copy of the clip region in hrgn, 0 when there is none, -1 on error.
PLATFORM_API int GetClipRgn(HDC hdc, HRGN hrgn);
PLATFORM_API BOOL PtVisible(HDC hdc, int x, int y);
PLATFORM_API BOOL RectVisible(HDC hdc, const RECT* lprect);

// ---- Blits ----

PLATFORM_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// Negative extents mirror; the stretch mode chooses how rows and columns combine.
PLATFORM_API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                             int wSrc, int hSrc, DWORD rop);
PLATFORM_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
PLATFORM_API BOOL MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                          HBITMAP hbmMask, int xMask, int yMask, DWORD rop);
PLATFORM_API int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                               int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                               DWORD rop);
PLATFORM_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                                   UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse);
PLATFORM_API BOOL AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                             int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn);
PLATFORM_API BOOL TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                                 int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent);
PLATFORM_API BOOL GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode);

// ---- Text ----

// Face names of the platform map to the DejaVu faces: fixed-pitch names ("Courier", "Mono",
// "Console", "Fixed") to DejaVu Sans Mono, serif names ("Times", "Roman", "Serif", "Georgia")
// to DejaVu Serif, every other name to DejaVu Sans; weights from FW_SEMIBOLD are bold.
PLATFORM_API BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
PLATFORM_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
PLATFORM_API BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                                        LPINT lpnDx, LPSIZE lpSize);
PLATFORM_API BOOL GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
PLATFORM_API int GetTextFaceW(HDC hdc, int c, LPWSTR lpName);
PLATFORM_API BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
PLATFORM_API BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                              const INT* lpDx);
// Returns the height of the text drawn (with DT_CALCRECT: measured, and lprc adjusted); a count
// of -1 means a terminated text.
PLATFORM_API int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
typedef struct tagDRAWTEXTPARAMS {
  UINT cbSize;
  int iTabLength;
  int iLeftMargin;
  int iRightMargin;
  UINT uiLengthDrawn;
} DRAWTEXTPARAMS, *LPDRAWTEXTPARAMS;
PLATFORM_API int DrawTextExW(HDC hdc, LPWSTR lpchText, int cchText, LPRECT lprc, UINT format, LPDRAWTEXTPARAMS lpdtp);

typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* lplf, const TEXTMETRICW* lptm, DWORD FontType, LPARAM lParam);
#define TRUETYPE_FONTTYPE 0x0004
// Enumerates the installed TrueType faces: the DejaVu faces and the platform's faces drawn with
// them (Arial, Courier New, Georgia, Lucida Console, Microsoft Sans Serif, Segoe UI, Tahoma,
// Times New Roman, Verdana), in name order; with a face name only that face when it is one of
// them (case-insensitive), else none. Returns the callback's last answer, 1 when not called.
PLATFORM_API int EnumFontsW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
PLATFORM_API int EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam, DWORD dwFlags);

// ---- Images from files and resources, icons ----

// IMAGE_BITMAP from a BMP file (LR_LOADFROMFILE, platform path) or a module's bitmap resource;
// IMAGE_ICON / IMAGE_CURSOR from resources. A bad file is refused with ERROR_INVALID_DATA
// (ERROR_FILE_NOT_FOUND when missing).
PLATFORM_API HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
PLATFORM_API BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                             HBRUSH hbrFlickerFreeDraw, UINT diFlags);
PLATFORM_API BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
PLATFORM_API BOOL DestroyIcon(HICON hIcon);
PLATFORM_API BOOL DestroyCursor(HCURSOR hCursor);
PLATFORM_API HICON CopyIcon(HICON hIcon);

typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;
PLATFORM_API HICON CreateIconIndirect(PICONINFO piconinfo);
PLATFORM_API BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);

// ---- System colours ----

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
PLATFORM_API DWORD GetSysColor(int nIndex);
// A stock brush of the colour (never deleted).
PLATFORM_API HBRUSH GetSysColorBrush(int nIndex);

PLATFORM_API int MulDiv(int nNumber, int nNumerator, int nDenominator);
