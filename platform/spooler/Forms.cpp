// Forms: the built-in paper forms (in the order of their DMPAPER numbers) and the user's forms.
#include <cstring>

#include "SpoolerHandles.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Text.h"

using platform::FailBool;

using namespace platform::spooler;

namespace {

// Entry i holds the form of DMPAPER number i + 1, so Letter at index 0 is DMPAPER 1.
struct BuiltinForm {
  const char16_t* name;
  LONG cx, cy;  // thousandths of a millimetre
};

// DMPAPER 1 to 41.
const BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},           {u"Letter Small", 215900, 279400},
    {u"Tabloid", 279400, 431800},          {u"Ledger", 431800, 279400},
    {u"Legal", 215900, 355600},            {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},        {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},               {u"A4 Small", 210000, 297000},
    {u"A5", 148000, 210000},               {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},         {u"Folio", 215900, 330200},
    {u"Quarto", 215000, 275000},           {u"10x14", 254000, 355600},
    {u"11x17", 279400, 431800},            {u"Note", 215900, 279400},
    {u"Envelope #9", 98425, 225425},       {u"Envelope #10", 104775, 241300},
    {u"Envelope #11", 114300, 263525},     {u"Envelope #12", 120650, 279400},
    {u"Envelope #14", 127000, 292100},     {u"C size sheet", 431800, 558800},
    {u"D size sheet", 558800, 863600},     {u"E size sheet", 863600, 1117600},
    {u"Envelope DL", 110000, 220000},      {u"Envelope C5", 162000, 229000},
    {u"Envelope C3", 324000, 458000},      {u"Envelope C4", 229000, 324000},
    {u"Envelope C6", 114000, 162000},      {u"Envelope C65", 114000, 229000},
    {u"Envelope B4", 250000, 353000},      {u"Envelope B5", 176000, 250000},
    {u"Envelope B6", 176000, 125000},      {u"Envelope", 110000, 230000},
    {u"Envelope Monarch", 98425, 190500},  {u"6 3/4 Envelope", 92075, 165100},
    {u"US Std Fanfold", 377825, 279400},   {u"German Std Fanfold", 215900, 304800},
    {u"German Legal Fanfold", 215900, 330200},
};

// One form of either kind: flags is FORM_BUILTIN or FORM_USER, size is cx and cy, and area is
// left, top, right and bottom, all in thousandths of a millimetre.
struct Form {
  DWORD flags;
  std::u16string name;
  LONG size[2];
  LONG area[4];
};

// A user form as stored: cx, cy, left, top, right, bottom.
bool DecodeForm(const StoredValue& v, Form* f) {
  // The value's name is the form's name and its data is the 24 bytes of six LONGs that StoreForm
  // writes; a value of any other type or length, or with no name, is skipped.
  if (v.type != REG_BINARY || v.data.size() != 24 || v.name.empty()) return false;
  LONG n[6];
  std::memcpy(n, v.data.data(), 24);
  *f = Form{FORM_USER, v.name, {n[0], n[1]}, {n[2], n[3], n[4], n[5]}};
  return true;
}

std::vector<Form> AllForms() {
  std::vector<Form> forms;
  // Built-in forms come first, each printable over its whole sheet, then the stored user forms in
  // the order StoreValues lists them; lookups by name below take the first match, so a built-in
  // name always wins.
  for (const auto& b : kBuiltinForms) forms.push_back(Form{FORM_BUILTIN, b.name, {b.cx, b.cy}, {0, 0, b.cx, b.cy}});
  std::vector<StoredValue> values;
  StoreValues(kFormsKey, &values);
  for (const auto& v : values) {
    Form f;
    if (DecodeForm(v, &f)) forms.push_back(f);
  }
  return forms;
}

const BuiltinForm* FindBuiltin(std::u16string_view name) {
  for (const auto& b : kBuiltinForms) {
    if (platform::CompareNoCase(b.name, name) == 0) return &b;
  }
  return nullptr;
}

void FillForm(RecordBuilder& b, size_t i, const Form& f) {
  // Fixed fields go straight into record i; only the name goes through SetString.
  FORM_INFO_1W* rec = reinterpret_cast<FORM_INFO_1W*>(b.At(i));
  rec->Flags = f.flags;
  rec->Size.cx = f.size[0];
  rec->Size.cy = f.size[1];
  rec->ImageableArea.left = f.area[0];
  rec->ImageableArea.top = f.area[1];
  rec->ImageableArea.right = f.area[2];
  rec->ImageableArea.bottom = f.area[3];
  b.SetString(i, offsetof(FORM_INFO_1W, pName), f.name);
}

// Checks a form record for AddFormW and SetFormW.
DWORD CheckForm(DWORD level, const FORM_INFO_1W* form) {
  // Level is checked first, so a bad level is reported even when the form is null.
  if (level != 1) return ERROR_INVALID_LEVEL;
  if (!form || !form->pName || !*form->pName || std::u16string_view(form->pName).size() > 63) {
    return ERROR_INVALID_FORM_NAME;
  }
  // The sheet must have positive sides, and the printable area must lie within it with positive
  // width and height: for an A4 sheet of 210000 by 297000, a right edge of 210001 fails, and so
  // does a left edge equal to the right.
  if (form->Size.cx <= 0 || form->Size.cy <= 0 || form->ImageableArea.left < 0 || form->ImageableArea.top < 0 ||
      form->ImageableArea.right > form->Size.cx || form->ImageableArea.bottom > form->Size.cy ||
      form->ImageableArea.left >= form->ImageableArea.right || form->ImageableArea.top >= form->ImageableArea.bottom) {
    return ERROR_INVALID_FORM_SIZE;
  }
  return ERROR_SUCCESS;
}

DWORD StoreForm(const FORM_INFO_1W* form) {
  LONG n[6] = {form->Size.cx, form->Size.cy, form->ImageableArea.left, form->ImageableArea.top,
               form->ImageableArea.right, form->ImageableArea.bottom};
  // Writing under the form's name replaces a value of that name, which SetFormW relies on when the
  // name is kept.
  return static_cast<DWORD>(StoreWrite(kFormsKey, form->pName, REG_BINARY, n, sizeof(n)));
}

}  // namespace

PLATFORM_API BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                             LPDWORD pcReturned) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!FindHandle(hPrinter)) return FALSE;
    if (Level != 1) return FailBool(ERROR_INVALID_LEVEL);
    if (!pcbNeeded || !pcReturned) return FailBool(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    // *pcReturned is already 0, so a failed delivery reports no forms; the built-in forms always
    // make the list non-empty.
    std::vector<Form> forms = AllForms();
    RecordBuilder b(sizeof(FORM_INFO_1W), forms.size());
    for (size_t i = 0; i < forms.size(); ++i) FillForm(b, i, forms[i]);
    if (!b.Deliver(pForm, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(forms.size());
    return TRUE;
  });
}

PLATFORM_API BOOL GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                           LPDWORD pcbNeeded) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!FindHandle(hPrinter)) return FALSE;
    if (Level != 1) return FailBool(ERROR_INVALID_LEVEL);
    if (!pFormName || !pcbNeeded) return FailBool(ERROR_INVALID_PARAMETER);
    // Names are compared without case; the record keeps the form's stored spelling, not the
    // caller's.
    for (const auto& f : AllForms()) {
      if (platform::CompareNoCase(f.name, pFormName) == 0) {
        RecordBuilder b(sizeof(FORM_INFO_1W));
        FillForm(b, 0, f);
        return b.Deliver(pForm, cbBuf, pcbNeeded);
      }
    }
    return FailBool(ERROR_INVALID_FORM_NAME);
  });
}

PLATFORM_API BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // The form is checked before the rights, so a malformed form fails as invalid even for a
    // caller who is not an administrator.
    if (!FindHandle(hPrinter)) return FALSE;
    auto* form = reinterpret_cast<FORM_INFO_1W*>(pForm);
    DWORD err = CheckForm(Level, form);
    if (err != ERROR_SUCCESS) return FailBool(err);
    if (!IsMachineAdministrator()) return FailBool(ERROR_ACCESS_DENIED);
    // A name already taken, built-in or user, fails as ERROR_FILE_EXISTS whatever its case.
    for (const auto& f : AllForms()) {
      if (platform::CompareNoCase(f.name, form->pName) == 0) return FailBool(ERROR_FILE_EXISTS);
    }
    err = StoreForm(form);
    return err == ERROR_SUCCESS ? TRUE : FailBool(err);
  });
}

PLATFORM_API BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!FindHandle(hPrinter)) return FALSE;
    if (!pFormName) return FailBool(ERROR_INVALID_PARAMETER);
    // Built-in forms cannot be deleted, and this is refused before the rights are checked.
    if (FindBuiltin(pFormName)) return FailBool(ERROR_INVALID_PARAMETER);
    if (!IsMachineAdministrator()) return FailBool(ERROR_ACCESS_DENIED);
    for (const auto& f : AllForms()) {
      if (platform::CompareNoCase(f.name, pFormName) == 0) {
        // The value is deleted by its stored name, so a caller's spelling in another case still
        // finds it.
        LONG err = StoreDeleteValue(kFormsKey, f.name);
        return err == ERROR_SUCCESS ? TRUE : FailBool(static_cast<DWORD>(err));
      }
    }
    return FailBool(ERROR_INVALID_FORM_NAME);
  });
}

PLATFORM_API BOOL SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!FindHandle(hPrinter)) return FALSE;
    auto* form = reinterpret_cast<FORM_INFO_1W*>(pForm);
    DWORD err = CheckForm(Level, form);
    if (err != ERROR_SUCCESS) return FailBool(err);
    // Built-in forms cannot be changed, and the old name is required.
    if (!pFormName || FindBuiltin(pFormName)) return FailBool(ERROR_INVALID_PARAMETER);
    if (!IsMachineAdministrator()) return FailBool(ERROR_ACCESS_DENIED);
    for (const auto& f : AllForms()) {
      if (platform::CompareNoCase(f.name, pFormName) == 0) {
        // When the new name differs from the old one without case, the old value is removed and
        // the form is written under the new name.
        if (platform::CompareNoCase(f.name, form->pName) != 0) StoreDeleteValue(kFormsKey, f.name);
        err = StoreForm(form);
        return err == ERROR_SUCCESS ? TRUE : FailBool(err);
      }
    }
    return FailBool(ERROR_INVALID_FORM_NAME);
  });
}
