// The page pictures a person looks at: every layout, mark, watermark and large-format case painted
// as a tab paints it and collected into one PNG sheet per group (each cell one preview button).
#include <functional>
#include <string>
#include <vector>

#include "PreviewTestSupport.h"

namespace {

// One cell of a gallery sheet. `set` receives the host's state and preview before the paint, so it
// can change either one. The default 150 by 140 button fits inside PaintSheet's 160 by 150 cell,
// with a 5-pixel margin on the top and left.
struct Picture {
  std::string name;
  std::function<void(PreviewState&, CPagePreview&)> set;
  int width = 150, height = 140;
};

// Paints every picture and copies its button into a sheet of `columns` cells.
int PaintSheet(const std::vector<Picture>& pictures, const std::string& file) {
  const int columns = 8, cellWidth = 160, cellHeight = 150;
  // This rounds up so that a partly filled last row still gets space. For example, 21 pictures in
  // 8 columns give (21 + 7) / 8 = 3 rows.
  int rows = static_cast<int>((pictures.size() + columns - 1) / columns);
  MemoryPicture sheet(columns * cellWidth, rows * cellHeight);
  int painted = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    // Each picture gets its own host, so one cell's settings never carry over into the next cell.
    PreviewHost host(pictures[i].width, pictures[i].height);
    // The shared watermark is set before the picture's own setter runs, so a setter can replace it
    // or switch it off with bNoWatermark.
    host.SetWatermark(u"Confidential", 4, 0, 140, 52);
    // The setter must run before Paint, because Paint draws whatever the state and preview hold at
    // that moment.
    pictures[i].set(host.state, host.preview);
    host.Paint();
    // This DC belongs to the visible window and is released after the copy.
    HDC dc = GetDC(host.Visible());
    // Cells are filled row by row. For example, i = 9 with 8 columns gives x = 160 and y = 150,
    // and the button is copied 5 pixels inside that cell.
    int x = int(i % columns) * cellWidth, y = int(i / columns) * cellHeight;
    // Only copies that succeed are counted. Callers compare the count with pictures.size(), so a
    // single failed BitBlt fails their test.
    painted += BitBlt(sheet.dc, x + 5, y + 5, pictures[i].width, pictures[i].height, dc, 0, 0, SRCCOPY) ? 1 : 0;
    ReleaseDC(host.Visible(), dc);
  }
  // The sheet is saved even when some copies failed.
  EXPECT_TRUE(sheet.Save(file));
  return painted;
}

// Each gallery test holds a TempMachine for its whole run, so every host it creates is built while
// that machine exists.
class PagePreviewGallery : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_F(PagePreviewGallery, Layouts) {
  std::vector<Picture> pictures;
  // Codes 1 to 6 each get a cell with page borders. PaintSheet never reads the names, so a
  // repeated name such as "order" does no harm.
  for (int code = 1; code <= 6; ++code) {
    pictures.push_back({"up" + std::to_string(code), [code](PreviewState& s, CPagePreview&) {
                          s.nPagesPerSheetCode = code;
                          s.bPageBorders = 1;
                        }});
  }
  // Three orders times three codes give nine cells.
  for (int order = 1; order <= 3; ++order) {
    for (int code : {3, 4, 6}) {
      pictures.push_back({"order", [code, order](PreviewState& s, CPagePreview&) {
                            s.nPagesPerSheetCode = code;
                            s.nPageOrder = order;
                            s.bPageBorders = 1;
                          }});
    }
  }
  // This wraps a setter that only touches the state into Picture's two-argument form and ignores
  // the preview.
  auto add = [&](const char* name, std::function<void(PreviewState&)> f) {
    pictures.push_back({name, [f](PreviewState& s, CPagePreview&) { f(s); }});
  };
  add("landscape", [](PreviewState& s) { s.nOrientation = 2; });
  add("bindingLeft", [](PreviewState& s) { s.nDuplex = 2; });
  // The comma operator sets several fields in a single expression statement.
  add("bindingTop", [](PreviewState& s) { s.nDuplex = 3, s.bFlipPagesUp = 1; });
  add("bindingRight", [](PreviewState& s) { s.nDuplex = 2, s.nPageOrder = 2; });
  add("bookletLeft", [](PreviewState& s) { s.nBooklet = 1, s.nPagesPerSheetCode = 2; });
  add("bookletRight", [](PreviewState& s) { s.nBooklet = 2, s.nPagesPerSheetCode = 2, s.nDuplex = 2; });
  add("mirror", [](PreviewState& s) { s.bMirror = 1; });
  add("rotate90", [](PreviewState& s) { s.bRotate90 = 1; });
  add("econo", [](PreviewState& s) { s.nEconoMode = 3, s.nPagesPerSheetCode = 3, s.bPageBorders = 1; });
  add("fitToPaper", [](PreviewState& s) {
    s.bFitToPaper = 1, s.bScaleToFit = 1, s.nDestPaperWidth = 2970, s.nDestPaperHeight = 4200;
  });
  add("fitActual", [](PreviewState& s) { s.bFitToPaper = 1, s.nDestPaperWidth = 2970, s.nDestPaperHeight = 4200; });
  add("scale50", [](PreviewState& s) { s.nScalePercent = 50; });
  add("scale50Centred", [](PreviewState& s) { s.nScalePercent = 50, s.bCenterOnPage = 1; });
  add("scale200", [](PreviewState& s) { s.nScalePercent = 200; });
  add("grey", [](PreviewState& s) { s.bGrayscale = 1; });
  add("sepia", [](PreviewState& s) { s.bSepia = 1; });
  add("monoDevice", [](PreviewState& s) { s.bColorDevice = 0; });
  add("borderless", [](PreviewState& s) { s.bBorderless = 1; });
  EXPECT_EQ(PaintSheet(pictures, "preview_layouts"), int(pictures.size()));
  // The focus rectangle, on its own.
  PreviewHost host;
  SetFocus(host.port);
  host.Paint();
  EXPECT_TRUE(host.Snapshot("preview_focus"));
}

TEST_F(PagePreviewGallery, Watermarks) {
  std::vector<Picture> pictures;
  auto add = [&](const char* name, std::function<void(PreviewState&)> f) {
    pictures.push_back({name, [f](PreviewState& s, CPagePreview&) { f(s); }});
  };
  auto text = [](PreviewState& s, const char16_t* t, int angle, int color, int shade, int style) {
    // The buffer is zeroed first, and only the characters are copied, not a terminator. Everything
    // after the text is therefore zero, and nothing is left over from earlier text. For example,
    // "Draft" copies 5 units.
    std::memset(s.szWatermarkText, 0, sizeof(s.szWatermarkText));
    std::char_traits<char16_t>::copy(s.szWatermarkText, t, std::char_traits<char16_t>::length(t));
    // The length is stored separately from the buffer. The size is fixed at 220 for every
    // watermark cell.
    s.nWatermarkTextLength = static_cast<int>(std::char_traits<char16_t>::length(t));
    s.nWatermarkAngle = angle, s.nWatermarkColor = color, s.nWatermarkShade = shade, s.nWatermarkStyle = style;
    s.nWatermarkSize = 220;
  };
  add("diagonal", [&](PreviewState& s) { text(s, u"Confidential", 52, 0, 4, 1); });
  add("horizontal", [&](PreviewState& s) { text(s, u"Draft", 0, 1, 7, 0); });
  add("custom", [&](PreviewState& s) { text(s, u"SAMPLE", 20, 5, 2, 3); });
  add("italic", [&](PreviewState& s) { text(s, u"Copy", 90, 3, 5, 2); });
  add("firstPageOnly", [&](PreviewState& s) {
    text(s, u"Draft", 52, 6, 6, 1);
    s.nPagesPerSheetCode = 3, s.bWatermarkFirstPageOnly = 1, s.bPageBorders = 1;
  });
  add("everyPage", [&](PreviewState& s) { text(s, u"Draft", 52, 4, 6, 1), s.nPagesPerSheetCode = 3; });
  add("booklet", [&](PreviewState& s) {
    text(s, u"Draft", 52, 2, 8, 1);
    s.nBooklet = 1, s.nPagesPerSheetCode = 2, s.bWatermarkFirstPageOnly = 1;
  });
  add("envelope", [&](PreviewState& s) {
    text(s, u"Draft", 30, 1, 6, 1);
    s.bEnvelope = 1, s.nOrientation = 2, s.nDocPaperWidth = 1048, s.nDocPaperHeight = 2413;
  });
  add("envelope2up", [&](PreviewState& s) {
    s.bEnvelope = 1, s.nPagesPerSheetCode = 2, s.bPageBorders = 1, s.nDocPaperWidth = 1048, s.nDocPaperHeight = 2413;
  });
  add("bannerPortrait", [](PreviewState& s) { s.bBanner = 1; });
  add("bannerLandscape", [](PreviewState& s) { s.bBanner = 1, s.nOrientation = 2; });
  add("noWatermark", [](PreviewState& s) { s.bNoWatermark = 1; });
  EXPECT_EQ(PaintSheet(pictures, "preview_watermarks"), int(pictures.size()));
}

TEST_F(PagePreviewGallery, FinishingMarks) {
  std::vector<Picture> pictures;
  auto add = [&](const char* name, std::function<void(PreviewState&)> f) {
    pictures.push_back({name, [f](PreviewState& s, CPagePreview&) { f(s); }});
  };
  // Codes 1 to 12 without 4 and 5 give 10 codes. Two letter values and two rotations bring this to
  // 40 staple cells. The letter value counts down, so the bLetterOrA4 = 1 cells come first.
  for (int rotated = 0; rotated <= 1; ++rotated) {
    for (int letter = 1; letter >= 0; --letter) {
      for (int code = 1; code <= 12; ++code) {
        if (code == 4 || code == 5) continue;
        add("staple", [=](PreviewState& s) {
          s.nStapleCode = code, s.bLetterOrA4 = letter, s.bRotate180 = rotated, s.bNoWatermark = 1;
          // When bLetterOrA4 is 0, the document paper is set to 2159 by 3556 instead.
          if (!letter) s.nDocPaperWidth = 2159, s.nDocPaperHeight = 3556;
        });
      }
    }
  }
  // Two kinds, two orientations and codes 1 and 8 give 8 accessory cells.
  for (int kind = 1; kind <= 2; ++kind) {
    for (int orientation = 1; orientation <= 2; ++orientation) {
      for (int code : {1, 8}) {
        add("accessory", [=](PreviewState& s) {
          s.nAccessoryKind = kind, s.nOrientation = short(orientation), s.nStapleCode = code, s.bNoWatermark = 1;
        });
      }
    }
  }
  add("stitchBooklet", [](PreviewState& s) { s.nStapleCode = 9, s.nBooklet = 1, s.nPagesPerSheetCode = 2; });
  // Three punch codes times three units give 9 cells.
  for (int punch = 1; punch <= 3; ++punch) {
    for (int unit = 1; unit <= 3; ++unit) {
      add("punch", [=](PreviewState& s) { s.nPunchCode = punch, s.nPunchUnitCode = unit, s.bNoWatermark = 1; });
    }
  }
  add("punchWithStaple", [](PreviewState& s) { s.nPunchCode = 1, s.nPunchUnitCode = 2, s.nStapleCode = 1; });
  for (int fold : {1, 2, 3, 6, 7, 8}) {
    add("fold", [=](PreviewState& s) { s.nFoldCode = fold, s.bNoWatermark = 1; });
  }
  // `covers` runs through every non-zero 4-bit mask. Bit 0 is the front cover, bit 1 the front
  // cover from the feeder, bit 2 the back cover and bit 3 the back cover from the feeder. For
  // example, covers = 6 sets the front-from-feeder flag and the back cover, but not the front
  // cover.
  for (int covers = 1; covers < 16; ++covers) {
    add("covers", [=](PreviewState& s) {
      s.bFrontCover = covers & 1, s.bFrontCoverFromFeeder = (covers >> 1) & 1, s.bBackCover = (covers >> 2) & 1;
      s.bBackCoverFromFeeder = (covers >> 3) & 1, s.bNoWatermark = 1;
      // Only the mask with all four bits set is also painted as a booklet.
      if (covers == 15) s.nBooklet = 2, s.nPagesPerSheetCode = 2;
    });
  }
  // The same covers on a booklet bound on the right: the sheets stack to the left.
  for (int covers = 1; covers < 16; ++covers) {
    // These are the same 15 masks, this time always on a booklet with nBooklet = 2 and nDuplex =
    // 2.
    add("coversRight", [=](PreviewState& s) {
      s.bFrontCover = covers & 1, s.bFrontCoverFromFeeder = (covers >> 1) & 1, s.bBackCover = (covers >> 2) & 1;
      s.bBackCoverFromFeeder = (covers >> 3) & 1, s.bNoWatermark = 1;
      s.nBooklet = 2, s.nPagesPerSheetCode = 2, s.nDuplex = 2;
    });
  }
  // This cell combines six-up pages, borders, staple, punch, both covers and duplex on one sheet.
  add("heaviest", [](PreviewState& s) {
    s.nPagesPerSheetCode = 6, s.bPageBorders = 1, s.nStapleCode = 3, s.nPunchCode = 1, s.nPunchUnitCode = 2;
    s.bFrontCover = s.bBackCover = 1, s.nDuplex = 2;
  });
  EXPECT_EQ(PaintSheet(pictures, "preview_finishing"), int(pictures.size()));
}

TEST_F(PagePreviewGallery, PostersAndLargeFormat) {
  PanelModule panel;
  // The test stops here if the panel module fails to load, before anything is painted.
  ASSERT_TRUE(panel.Ok());
  std::vector<Picture> pictures;
  // Options 0 to 3 give 2 to 5 tiles per side. The 25 entries cover the largest grid, 5 by 5.
  for (int option = 0; option <= 3; ++option) {
    pictures.push_back({"poster", [option](PreviewState& s, CPagePreview&) {
                          s.bPoster = 1, s.nPosterOption = option, s.nTilesPerSide = option + 2;
                          // Every tile with i % 3 == 1 is left unselected: tiles 1, 4, 7 and so
                          // on.
                          for (int i = 0; i < 25; ++i) s.abTileSelected[i] = (i % 3) != 1;
                        }});
  }
  auto roll = [](PreviewState& s) {
    // Sizes use 254 units an inch, so this is 24 by 36 inches (6096 by 9144).
    s.bLargeFormat = 1, s.bRollPaper = 1, s.nDocPaperWidth = 24 * 254, s.nDocPaperHeight = 36 * 254;
  };
  auto add = [&](const char* name, std::function<void(PreviewState&)> f) {
    pictures.push_back({name, [f](PreviewState& s, CPagePreview& p) {
                          // Every large-format cell sets the same roll sizes on the preview before
                          // its state setter runs.
                          p.SetRollSizes(u"8.5", u"42", u"36", u"11", u"600");
                          f(s);
                        }});
  };
  add("rollPortrait", [&](PreviewState& s) { roll(s), s.bAutoCutter = 1; });
  add("rollPortraitNoCutter", [&](PreviewState& s) { roll(s); });
  add("rollLandscape", [&](PreviewState& s) { roll(s), s.nOrientation = 2, s.bAutoCutter = 1; });
  // This keeps the 24-inch width but shortens the page to 8 inches.
  add("rollShortPage", [&](PreviewState& s) { roll(s), s.nDocPaperHeight = 8 * 254, s.bAutoCutter = 1; });
  add("gl2Turned", [&](PreviewState& s) {
    // This turned cell uses 11 by 17 inches in landscape with nPdl = 5.
    roll(s), s.nPdl = 5, s.nOrientation = 2, s.nDocPaperWidth = 11 * 254, s.nDocPaperHeight = 17 * 254;
    s.bAutoCutter = 1;
  });
  add("saveRollPaper", [&](PreviewState& s) { roll(s), s.bSaveRollPaper = 1, s.bAutoCutter = 1; });
  // roll() runs first and then bRollPaper is cleared, so this cell is large format without roll
  // paper.
  add("sheetArea", [&](PreviewState& s) { roll(s), s.bRollPaper = 0; });
  add("rollRotated", [&](PreviewState& s) { roll(s), s.bRotate90 = 1, s.bAutoCutter = 1; });
  EXPECT_EQ(PaintSheet(pictures, "preview_posters_roll"), int(pictures.size()));
}

}  // namespace
