// Resource-script statements: DIALOG and DIALOGEX templates and their controls.
#include "RcParser.h"

#include "platform/Text.h"

namespace qxrc {

namespace {

// Resource type number under which dialog templates are stored.
constexpr uint16_t kRtDialog = 5;

constexpr uint32_t WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u, WS_VISIBLE = 0x10000000u, WS_CAPTION = 0x00C00000u,
                   WS_BORDER = 0x00800000u, WS_SYSMENU = 0x00080000u, WS_GROUP = 0x00020000u, WS_TABSTOP = 0x00010000u;
constexpr uint32_t DS_SETFONT = 0x40;

// Ordinals of the predefined window classes, written in place of a class name.
constexpr uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83, kScrollBar = 0x84, kComboBox = 0x85;

// The form decides a statement's layout. Text puts text before the id, NoText has no text, Icon
// has a name or ordinal and an optional size, and Generic (CONTROL) adds a class string and a
// style before the coordinates.
enum class Form { Text, NoText, Icon, Generic };

// The keyword controls: window class and default style before the script's style terms.
struct ControlKind {
  const char* keyword;
  Form form;
  uint16_t windowClass;
  uint32_t defaultStyle;
};

// Looked up by exact keyword match that ignores case, so the order of entries does not matter.
// CONTROL has a zero class and style here because its statement supplies them.
const ControlKind kControls[] = {
    {"LTEXT", Form::Text, kStatic, 0x0 /*SS_LEFT*/ | WS_GROUP},
    {"RTEXT", Form::Text, kStatic, 0x2 /*SS_RIGHT*/ | WS_GROUP},
    {"CTEXT", Form::Text, kStatic, 0x1 /*SS_CENTER*/ | WS_GROUP},
    {"ICON", Form::Icon, kStatic, 0x3 /*SS_ICON*/},
    {"PUSHBUTTON", Form::Text, kButton, 0x0 /*BS_PUSHBUTTON*/ | WS_TABSTOP},
    {"DEFPUSHBUTTON", Form::Text, kButton, 0x1 /*BS_DEFPUSHBUTTON*/ | WS_TABSTOP},
    {"PUSHBOX", Form::Text, kButton, 0xA /*BS_PUSHBOX*/ | WS_TABSTOP},
    {"CHECKBOX", Form::Text, kButton, 0x2 /*BS_CHECKBOX*/ | WS_TABSTOP},
    {"AUTOCHECKBOX", Form::Text, kButton, 0x3 /*BS_AUTOCHECKBOX*/ | WS_TABSTOP},
    {"STATE3", Form::Text, kButton, 0x5 /*BS_3STATE*/ | WS_TABSTOP},
    {"AUTO3STATE", Form::Text, kButton, 0x6 /*BS_AUTO3STATE*/ | WS_TABSTOP},
    {"RADIOBUTTON", Form::Text, kButton, 0x4 /*BS_RADIOBUTTON*/ | WS_TABSTOP},
    {"AUTORADIOBUTTON", Form::Text, kButton, 0x9 /*BS_AUTORADIOBUTTON*/ | WS_TABSTOP},
    {"GROUPBOX", Form::Text, kButton, 0x7 /*BS_GROUPBOX*/},
    {"EDITTEXT", Form::NoText, kEdit, 0x0 /*ES_LEFT*/ | WS_BORDER | WS_TABSTOP},
    {"COMBOBOX", Form::NoText, kComboBox, 0x1 /*CBS_SIMPLE*/ | WS_TABSTOP},
    {"LISTBOX", Form::NoText, kListBox, 0x1 /*LBS_NOTIFY*/ | WS_BORDER},
    {"SCROLLBAR", Form::NoText, kScrollBar, 0x0 /*SBS_HORZ*/},
    {"CONTROL", Form::Generic, 0, 0},
};

// The predefined window classes a CONTROL statement may name; stored as their ordinals.
struct PredefinedClass {
  const char16_t* name;
  uint16_t ordinal;
};
const PredefinedClass kPredefinedClasses[] = {
    {u"BUTTON", kButton},       {u"EDIT", kEdit},           {u"STATIC", kStatic},
    {u"LISTBOX", kListBox},     {u"SCROLLBAR", kScrollBar}, {u"COMBOBOX", kComboBox},
};

// Stores the low 16 bits, so -1 becomes 0xFFFF. The callers' ranges keep values within signed 16
// bits.
void WriteCoordinate(RcByteWriter& w, int64_t v) { w.U16(static_cast<uint32_t>(static_cast<uint16_t>(v))); }

}  // namespace

// Parses the four header numbers, the option statements up to BEGIN and the controls up to END. It
// then writes the whole template in one buffer and registers it as type 5 under name.
void RcParser::Dialog(const RcResourceId& name, bool extended, const RcLocation& where) {
  SkipMemoryOptions();
  int64_t x = Number(-32768, 32767, "dialog x");
  ExpectPunct(",", "after the dialog's x");
  int64_t y = Number(-32768, 32767, "dialog y");
  ExpectPunct(",", "after the dialog's y");
  int64_t cx = Number(-32768, 32767, "dialog width");
  ExpectPunct(",", "after the dialog's width");
  int64_t cy = Number(-32768, 32767, "dialog height");
  uint32_t helpId = 0;
  // A fifth header number is a help id, which only the DIALOGEX layout has room for.
  if (AcceptPunct(",")) {
    if (!extended) Fail("a help id is only allowed in DIALOGEX");
    helpId = static_cast<uint32_t>(Number(-0x80000000ll, 0xFFFFFFFFll, "help id"));
  }

  // A LANGUAGE statement inside the dialog changes only this resource's language and leaves
  // m_language as it was.
  uint16_t language = m_language;
  bool haveStyle = false, haveFont = false;
  Style style;
  uint32_t exStyle = 0;
  std::u16string caption;
  bool haveCaption = false;
  NameOrOrdinal menu, windowClass;
  uint16_t pointSize = 0, weight = 0;
  uint8_t italic = 0, charset = 1;  // DEFAULT_CHARSET
  std::u16string typeface;
  // Option statements may come in any order and may repeat, with a later one overriding an earlier
  // one. The loop stops at the first token that is none of them, and that token must be BEGIN.
  for (;;) {
    if (AcceptKeyword("STYLE")) {
      style = ParseStyle();
      haveStyle = true;
    } else if (AcceptKeyword("EXSTYLE")) {
      exStyle = ParseStyle().Apply(0);
    } else if (AcceptKeyword("CAPTION")) {
      caption = StringLiteral("caption");
      haveCaption = true;
    } else if (AcceptKeyword("FONT")) {
      pointSize = static_cast<uint16_t>(Number(0, 0xFFFF, "point size"));
      ExpectPunct(",", "between the point size and the typeface");
      typeface = StringLiteral("typeface");
      haveFont = true;
      if (AcceptPunct(",")) {
        if (!extended) Fail("font weight, italic and character set are only allowed in DIALOGEX");
        weight = static_cast<uint16_t>(Number(0, 0xFFFF, "font weight"));
        if (AcceptPunct(",")) {
          italic = static_cast<uint8_t>(Number(0, 0xFF, "italic flag"));
          if (AcceptPunct(",")) charset = static_cast<uint8_t>(Number(0, 0xFF, "character set"));
        }
      }
    } else if (AcceptKeyword("CLASS")) {
      windowClass = ParseNameOrOrdinal("class", false);
    } else if (AcceptKeyword("MENU")) {
      menu = ParseNameOrOrdinal("menu name", true);
    } else if (AcceptKeyword("LANGUAGE")) {
      language = ParseLanguage();
    } else if (AcceptKeyword("CHARACTERISTICS") || AcceptKeyword("VERSION")) {
      // Parsed for syntax and range only; the value is not stored.
      Number(0, 0xFFFFFFFFll, "value");
    } else {
      break;
    }
  }
  ExpectBegin("to start the dialog's controls");
  std::vector<Control> controls;
  // AtEnd is tested inside the loop, so a script that ends before END gets this error instead of a
  // control error.
  while (!AtEndKeyword()) {
    if (AtEnd()) Fail("END expected to close the dialog");
    controls.push_back(ParseControl(extended));
  }
  // Consumes the END keyword.
  Next();
  // The control count is stored in 16 bits.
  if (controls.size() > 0xFFFF) throw RcError(where, "too many controls");

  // Without STYLE a dialog is a popup with a border and a system menu; a caption adds the
  // caption bar and a FONT statement the DS_SETFONT flag.
  uint32_t dialogStyle = haveStyle ? style.Apply(0) : (WS_POPUP | WS_BORDER | WS_SYSMENU);
  if (haveCaption) dialogStyle |= WS_CAPTION;
  if (haveFont) dialogStyle |= DS_SETFONT;
  // Reached only when an explicit STYLE includes DS_SETFONT, since a FONT statement sets the flag
  // itself.
  if ((dialogStyle & DS_SETFONT) && !haveFont) throw RcError(where, "DS_SETFONT needs a FONT statement");

  RcByteWriter w;
  // DIALOGEX starts with version 1 and the 0xFFFF signature, followed by the help id, the extended
  // style and the style. DIALOG stores the style before the extended style.
  if (extended) {
    w.U16(1);
    w.U16(0xFFFF);
    w.U32(helpId);
    w.U32(exStyle);
    w.U32(dialogStyle);
  } else {
    w.U32(dialogStyle);
    w.U32(exStyle);
  }
  w.U16(static_cast<uint32_t>(controls.size()));
  WriteCoordinate(w, x);
  WriteCoordinate(w, y);
  WriteCoordinate(w, cx);
  WriteCoordinate(w, cy);
  WriteNameOrOrdinal(w, menu);
  WriteNameOrOrdinal(w, windowClass);
  w.Wide(caption);
  // The font block is written exactly when FONT was given. Weight, italic flag and character set
  // appear only in the extended layout.
  if (haveFont) {
    w.U16(pointSize);
    if (extended) {
      w.U16(weight);
      w.U8(italic);
      w.U8(charset);
    }
    w.Wide(typeface);
  }
  for (const Control& c : controls) {
    // Each control item starts on a 4-byte boundary of the template.
    w.Align(4);
    if (extended) {
      w.U32(c.helpId);
      w.U32(c.exStyle);
      w.U32(c.style);
    } else {
      w.U32(c.style);
      w.U32(c.exStyle);
    }
    WriteCoordinate(w, c.x);
    WriteCoordinate(w, c.y);
    WriteCoordinate(w, c.cx);
    WriteCoordinate(w, c.cy);
    if (extended) {
      w.U32(static_cast<uint32_t>(c.id));
    } else {
      // DIALOG stores the id in 16 bits, so it accepts -32768..65535. DIALOGEX stores all 32 bits.
      if (c.id < -32768 || c.id > 0xFFFF) throw RcError(c.where, "control id out of range for DIALOG: " + std::to_string(c.id));
      w.U16(static_cast<uint32_t>(static_cast<uint16_t>(c.id)));
    }
    WriteNameOrOrdinal(w, c.windowClass);
    WriteNameOrOrdinal(w, c.text);
    w.U16(0);  // no creation data
  }
  AddResource(RcResourceId::Number(kRtDialog), name, language, w.Take(), where);
}

// Reads one control statement in the layout of its keyword's form. A keyword control's style
// starts from WS_CHILD | WS_VISIBLE plus the kind's default, and the script's style terms are
// applied on top.
RcParser::Control RcParser::ParseControl(bool extended) {
  const RcToken& keyword = Peek();
  const ControlKind* kind = nullptr;
  for (const ControlKind& k : kControls) {
    if (keyword.IsKeyword(k.keyword)) {
      kind = &k;
      break;
    }
  }
  if (!kind) Fail("control statement expected");
  Next();

  Control c;
  c.where = keyword.where;
  uint32_t base = WS_CHILD | WS_VISIBLE | kind->defaultStyle;
  // Keyword controls take their class ordinal from the table. CONTROL replaces it below with its
  // class string.
  c.windowClass.kind = NameOrOrdinal::Kind::Ordinal;
  c.windowClass.ordinal = kind->windowClass;

  auto comma = [this](const char* after) { ExpectPunct(",", after); };
  if (kind->form != Form::NoText) {
    c.text = ParseNameOrOrdinal("control text", kind->form == Form::Icon);
    comma("after the control text");
  }
  c.id = Number(-0x80000000ll, 0xFFFFFFFFll, "control id");
  comma("after the control id");
  if (kind->form == Form::Generic) {
    const RcToken& classAt = Peek();
    if (classAt.kind != RcTokenKind::String) Fail("window class name expected");
    std::u16string className = StringLiteral("window class");
    c.windowClass.kind = NameOrOrdinal::Kind::Text;
    c.windowClass.text = className;
    // Matching ignores case, so "button" becomes ordinal 0x80. Any other name stays as text.
    for (const PredefinedClass& p : kPredefinedClasses) {
      if (platform::CompareNoCase(className, p.name) == 0) {
        c.windowClass.kind = NameOrOrdinal::Kind::Ordinal;
        c.windowClass.ordinal = p.ordinal;
      }
    }
    comma("after the window class");
    Style style = ParseStyle();
    // For CONTROL, the script's style is applied to WS_CHILD | WS_VISIBLE only, with no kind
    // default.
    c.style = style.Apply(WS_CHILD | WS_VISIBLE);
    comma("after the control style");
  }
  c.x = Number(-32768, 32767, "control x");
  comma("after the control's x");
  c.y = Number(-32768, 32767, "control y");
  bool more = true;
  // An ICON statement may stop after y. more records whether width and height followed, because
  // only then may a style and an extended style follow.
  if (kind->form == Form::Icon) {
    more = AcceptPunct(",");
    if (more) {
      c.cx = Number(-32768, 32767, "control width");
      comma("after the control's width");
      c.cy = Number(-32768, 32767, "control height");
    }
  } else {
    comma("after the control's y");
    c.cx = Number(-32768, 32767, "control width");
    comma("after the control's width");
    c.cy = Number(-32768, 32767, "control height");
  }
  // For keyword controls, the optional style comes after the size. When it is absent, more is
  // cleared so no extended style is read either.
  if (kind->form != Form::Generic) {
    c.style = base;
    if (more && AcceptPunct(",")) {
      Style style = ParseStyle();
      // A combo box's type is its low two bits: CBS_DROPDOWN or CBS_DROPDOWNLIST given replaces the
      // default CBS_SIMPLE rather than adding to it (1 | 2 would make every drop-down a list).
      if (kind->windowClass == kComboBox && (style.Apply(0) & 0x3)) base &= ~0x3u;
      c.style = style.Apply(base);
    } else {
      more = false;
    }
  }
  // For CONTROL, this comma leads straight to the extended style, since its style came before the
  // coordinates.
  if (more && AcceptPunct(",")) {
    c.exStyle = ParseStyle().Apply(0);
    if (AcceptPunct(",")) {
      if (!extended) Fail("a control help id is only allowed in DIALOGEX");
      c.helpId = static_cast<uint32_t>(Number(-0x80000000ll, 0xFFFFFFFFll, "help id"));
    }
  }
  return c;
}

}  // namespace qxrc
