// Registry operations over the store: handles, paths, access rights and the merged classes view.
#include "RegistryCall.h"

#include "platform/internal/SystemScope.h"

#include <algorithm>

#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace platform::registry {

namespace {

// Generic rights and how keys map them.
constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericExecute = 0x20000000u;
constexpr REGSAM kGenericAll = 0x10000000u;

// Rights that change a key or its values.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// This is the same range test the exported functions use: the predefined roots form one contiguous
// range of handle values.
bool IsPredefined(HKEY key) {
  auto v = reinterpret_cast<ULONG_PTR>(key);
  return v >= reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT) && v <= reinterpret_cast<ULONG_PTR>(HKEY_DYN_DATA);
}

}  // namespace

// Splits a relative path at backslashes into views of path, so the names stay valid only while the
// caller's string does. An empty path yields no names, meaning the base key itself. One trailing
// backslash is dropped, but a leading one or an empty component makes a bad path, and a name
// longer than kMaxKeyNameLength is an invalid parameter. For example, "A\B\" gives A and B, while
// "A\\B" fails.
LONG SplitSubKey(std::u16string_view path, std::vector<std::u16string_view>* names) {
  names->clear();
  if (path.empty()) return ERROR_SUCCESS;
  if (path.front() == u'\\') return ERROR_BAD_PATHNAME;
  if (path.back() == u'\\') path.remove_suffix(1);
  size_t start = 0;
  // The condition is <= so the name after the last separator is read. That last find returns npos,
  // end becomes the size, and start then passes it, which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view name = path.substr(start, end - start);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (name.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    names->push_back(name);
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// The store's mutex is held for the whole life of the call object, so every operation of one call
// sees one consistent store. When no store is current, m_status keeps the reason and no lock is
// taken.
RegistryCall::RegistryCall() {
  m_store = RegistryStore::Current(&m_status);
  if (!m_store) return;
  m_guard = std::unique_lock<std::mutex>(m_store->Mutex());
  m_store->BeginCall();
}

const MachineProfile& RegistryCall::Profile() {
  // The profile is fetched once per call and reused after that.
  if (!m_profile) m_profile = m_store->MachineRef()->Profile();
  return *m_profile;
}

// A user who is not an administrator counts as restricted, as does one the profile marks so:
// such a user changes only their own hive.
bool RegistryCall::Restricted() {
  // Inside SystemScope nothing is restricted, whatever the profile says.
  if (SystemScope::Active()) return false;
  const MachineProfile& p = Profile();
  return p.isRestricted || !p.isAdministrator;
}

bool RegistryCall::MayWriteHive(const std::u16string& hive) {
  if (!Restricted()) return true;
  // A restricted user may write only a hive whose name equals their SID, ignoring case; an empty
  // hive name never matches.
  return !hive.empty() && CompareNoCase(hive, Profile().userSid) == 0;
}

// kNoKey counts as absent without an error; otherwise *error tells a missing key apart from a
// store failure.
bool RegistryCall::Exists(KeyId id, LONG* error) {
  *error = ERROR_SUCCESS;
  if (id == kNoKey) return false;
  const KeyNode* node = nullptr;
  *error = m_store->Node(id, &node);
  return node != nullptr;
}

// Picks the key a write lands on: the handle's own key when it exists, or else, in the classes
// view, the machine's key with the machine hive. When neither exists, a store error is passed on,
// and otherwise the result is ERROR_KEY_DELETED.
LONG RegistryCall::WriteTarget(const KeyRef& ref, KeyId* id, const std::u16string** hive) {
  LONG err = ERROR_SUCCESS;
  if (Exists(ref.id, &err)) {
    *id = ref.id;
    *hive = &ref.hive;
    return ERROR_SUCCESS;
  }
  if (err != ERROR_SUCCESS) return err;
  if (ref.classes && Exists(ref.machineId, &err)) {
    *id = ref.machineId;
    *hive = &m_machineHive;
    return ERROR_SUCCESS;
  }
  return err != ERROR_SUCCESS ? err : LONG(ERROR_KEY_DELETED);
}

bool RegistryCall::MayWrite(const KeyRef& ref) {
  KeyId id = kNoKey;
  const std::u16string* hive = nullptr;
  // When the key has no write target, the answer depends only on whether the user is restricted; a
  // write through such a handle then fails when WriteTarget finds no key.
  if (WriteTarget(ref, &id, &hive) != ERROR_SUCCESS) return !Restricted();
  return MayWriteHive(*hive);
}

// Strips the generic bits, KEY_WOW64_RES and MAXIMUM_ALLOWED, then adds the key rights each
// generic bit stands for. Explicit write rights are checked before MAXIMUM_ALLOWED is widened, so
// MAXIMUM_ALLOWED never fails: it adds KEY_ALL_ACCESS when the key may be written and KEY_READ
// otherwise. For a restricted user on a key under HKEY_LOCAL_MACHINE, GENERIC_READ gives KEY_READ,
// while GENERIC_WRITE is refused.
LONG RegistryCall::Grant(const KeyRef& ref, REGSAM sam, REGSAM* granted) {
  REGSAM want = sam & ~(REGSAM(KEY_WOW64_RES) | kGenericRead | kGenericWrite | kGenericExecute | kGenericAll |
                        REGSAM(MAXIMUM_ALLOWED));
  if (sam & kGenericRead) want |= KEY_READ;
  if (sam & kGenericWrite) want |= KEY_WRITE;
  if (sam & kGenericExecute) want |= KEY_EXECUTE;
  if (sam & kGenericAll) want |= KEY_ALL_ACCESS;
  bool mayWrite = MayWrite(ref);
  if ((want & kWriteRights) && !mayWrite) return ERROR_ACCESS_DENIED;
  if (sam & MAXIMUM_ALLOWED) want |= mayWrite ? REGSAM(KEY_ALL_ACCESS) : REGSAM(KEY_READ);
  *granted = want;
  return ERROR_SUCCESS;
}

LONG RegistryCall::Resolve(HKEY key, KeyRef* ref) {
  *ref = KeyRef();
  if (!IsPredefined(key)) {
    std::shared_ptr<RegistryKey> object = LookupHandleAs<RegistryKey>(reinterpret_cast<HANDLE>(key));
    // A handle object carries the serial of the machine it was made on, and one from another
    // machine counts as an invalid handle here.
    if (!object || object->Ref().machineSerial != CurrentMachineSerial()) return ERROR_INVALID_HANDLE;
    *ref = object->Ref();
    return ERROR_SUCCESS;
  }
  LONG err = ERROR_SUCCESS;
  if (key == HKEY_LOCAL_MACHINE) {
    ref->id = kMachineRoot;
  } else if (key == HKEY_USERS) {
    ref->id = kUsersRoot;
  } else if (key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT) {
    // HKEY_CURRENT_USER and HKEY_CLASSES_ROOT both start from the user's hive, which is found by
    // the profile's SID.
    const std::u16string& sid = Profile().userSid;
    KeyId hive = kNoKey;
    if ((err = m_store->UserHive(sid, &hive)) != ERROR_SUCCESS) return err;
    if (key == HKEY_CURRENT_USER) {
      ref->id = hive;
      ref->hive = sid;
    } else {
      // The classes view pairs the user's SOFTWARE\CLASSES with the machine's; either side stays
      // kNoKey when its keys are missing. classesRoot marks the view's root, so that Walk, Create,
      // DeleteKey and DeleteTree can tell it apart from the keys below it.
      ref->classes = true;
      ref->classesRoot = true;
      ref->hive = sid;
      KeyId software = kNoKey;
      if ((err = m_store->Child(hive, u"SOFTWARE", &software)) != ERROR_SUCCESS) return err;
      if (software && (err = m_store->Child(software, u"CLASSES", &ref->id)) != ERROR_SUCCESS) return err;
      KeyId machineSoftware = kNoKey;
      if ((err = m_store->Child(kMachineRoot, u"SOFTWARE", &machineSoftware)) != ERROR_SUCCESS) return err;
      if (machineSoftware && (err = m_store->Child(machineSoftware, u"CLASSES", &ref->machineId)) != ERROR_SUCCESS)
        return err;
    }
  } else {
    return ERROR_INVALID_HANDLE;  // roots the stand-in does not provide
  }
  ref->machineSerial = CurrentMachineSerial();
  // Predefined roots are granted MAXIMUM_ALLOWED, so their rights follow from whether the user may
  // write there.
  return Grant(*ref, MAXIMUM_ALLOWED, &ref->access);
}

HKEY RegistryCall::NewHandle(const KeyRef& ref) {
  return reinterpret_cast<HKEY>(InsertHandle(std::make_shared<RegistryKey>(ref)));
}

// The base must have a write target. Both sides of the classes view are followed in step, and a
// side whose child is missing drops out; the path fails with ERROR_FILE_NOT_FOUND only once both
// sides have dropped out. Rights are cleared here and granted later by the caller.
LONG RegistryCall::Walk(const KeyRef& base, std::u16string_view subKey, KeyRef* out) {
  std::vector<std::u16string_view> names;
  LONG err = SplitSubKey(subKey, &names);
  if (err != ERROR_SUCCESS) return err;
  KeyId target = kNoKey;
  const std::u16string* hive = nullptr;
  if ((err = WriteTarget(base, &target, &hive)) != ERROR_SUCCESS) return err;  // base must exist
  *out = base;
  out->access = 0;
  if (names.empty()) return ERROR_SUCCESS;
  out->classesRoot = false;
  KeyId user = base.id, machine = base.classes ? base.machineId : kNoKey;
  std::u16string fold;
  for (std::u16string_view name : names) {
    FoldNameInto(name, &fold);
    // Below HKEY_USERS the first name is the user's hive, and it keeps the caller's spelling, not
    // the folded form: HKEY_USERS with "U1\Software" sets the hive to U1.
    if (user == kUsersRoot && !base.classes) out->hive = std::u16string(name);  // entering a user's hive
    if (user != kNoKey && (err = m_store->Child(user, fold, &user)) != ERROR_SUCCESS) return err;
    if (machine != kNoKey && (err = m_store->Child(machine, fold, &machine)) != ERROR_SUCCESS) return err;
    if (user == kNoKey && machine == kNoKey) return ERROR_FILE_NOT_FOUND;
  }
  out->id = user;
  out->machineId = machine;
  return ERROR_SUCCESS;
}

LONG RegistryCall::Open(const KeyRef& base, std::u16string_view subKey, REGSAM sam, KeyRef* out) {
  LONG err = Walk(base, subKey, out);
  if (err != ERROR_SUCCESS) return err;
  return Grant(*out, sam, &out->access);
}

// Follows the existing keys as Walk does, but stops at the first name missing on both sides
// instead of failing; level then counts the names that exist. When all of them exist, the call
// acts as an open and leaves *created false.
LONG RegistryCall::Create(const KeyRef& base, std::u16string_view subKey, std::u16string_view keyClass,
                          REGSAM sam, KeyRef* out, bool* created) {
  *created = false;
  std::vector<std::u16string_view> names;
  LONG err = SplitSubKey(subKey, &names);
  if (err != ERROR_SUCCESS) return err;
  KeyId target = kNoKey;
  const std::u16string* targetHive = nullptr;
  if ((err = WriteTarget(base, &target, &targetHive)) != ERROR_SUCCESS) return err;

  // Follow the names as far as keys exist (on both sides of the classes view).
  KeyRef at = base;
  at.access = 0;
  KeyId user = Exists(base.id, &err) ? base.id : kNoKey;
  KeyId machine = base.classes && Exists(base.machineId, &err) ? base.machineId : kNoKey;
  size_t level = 0;
  for (; level < names.size(); ++level) {
    std::u16string fold = FoldName(names[level]);
    KeyId nextUser = kNoKey, nextMachine = kNoKey;
    if (user != kNoKey && (err = m_store->Child(user, fold, &nextUser)) != ERROR_SUCCESS) return err;
    if (machine != kNoKey && (err = m_store->Child(machine, fold, &nextMachine)) != ERROR_SUCCESS) return err;
    if (nextUser == kNoKey && nextMachine == kNoKey) break;
    if (user == kUsersRoot && !base.classes) at.hive = std::u16string(names[level]);
    user = nextUser;
    machine = nextMachine;
    at.classesRoot = false;
  }
  at.id = user;
  at.machineId = machine;
  if (level == names.size()) {  // the key exists
    *out = at;
    return Grant(*out, sam, &out->access);
  }

  // Create the rest below the deepest existing key. In the classes view new keys go to the
  // user's classes when that key is the user's, else (and directly below the root) to the machine's.
  // A key made directly below the handle's key needs the handle's right to create subkeys;
  // deeper ones are checked against the user only, as the platform checks the parent key.
  if (level == 0 && !(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  KeyId parent = kNoKey;
  const std::u16string* hive = nullptr;
  // Outside the classes view, new keys always go to the user side. Inside it, they go there when
  // the deepest existing key is the user's and either lies below the view's root or has no machine
  // counterpart; otherwise they go to the machine side. Example: HKEY_CLASSES_ROOT with "Foo\Bar",
  // where Foo exists only on the machine side, puts Bar under the machine's Foo.
  bool userSide = !base.classes || (user != kNoKey && (!at.classesRoot || machine == kNoKey));
  if (userSide) {
    parent = user;
    hive = &at.hive;
  } else {
    parent = machine;
    hive = &m_machineHive;
  }
  if (!MayWriteHive(*hive)) return ERROR_ACCESS_DENIED;
  std::vector<std::u16string> rest(names.begin() + level, names.end());
  std::u16string newHive = at.hive;
  // A key made directly under HKEY_USERS starts a new hive, named after the first new name.
  if (parent == kUsersRoot && !base.classes) newHive = rest.front();
  KeyId id = kNoKey;
  // CreateKeys makes the remaining names in order and reports the deepest one; *created is set by
  // the store.
  if ((err = m_store->CreateKeys(parent, rest, keyClass, &id, created)) != ERROR_SUCCESS) return err;
  *out = at;
  out->classesRoot = false;
  // The new key exists on one side only, so the result's id for the other side is cleared.
  if (userSide) {
    out->id = id;
    out->machineId = kNoKey;
    out->hive = newHive;
  } else {
    out->id = kNoKey;
    out->machineId = id;
  }
  return Grant(*out, sam, &out->access);
}

// The user's side is searched first, and in the classes view the machine's value is the fallback.
// ERROR_FILE_NOT_FOUND means a key exists but lacks the value; ERROR_KEY_DELETED means neither key
// exists.
LONG RegistryCall::FindValue(const KeyRef& ref, std::u16string_view name, const ValueEntry** value) {
  *value = nullptr;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  std::u16string fold = FoldName(name);
  LONG err = m_store->Value(ref.id, fold, value);
  if (err != ERROR_SUCCESS || *value) return err;
  bool userExists = Exists(ref.id, &err);
  if (err != ERROR_SUCCESS) return err;
  if (ref.classes && ref.machineId != kNoKey) {
    if ((err = m_store->Value(ref.machineId, fold, value)) != ERROR_SUCCESS || *value) return err;
    if (!userExists && !Exists(ref.machineId, &err)) return err != ERROR_SUCCESS ? err : LONG(ERROR_KEY_DELETED);
    return ERROR_FILE_NOT_FOUND;
  }
  return userExists ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

// The user's values come first, followed by those of the machine's values whose folded name the
// user's key lacks, so a user's value hides the machine's value of the same name.
LONG RegistryCall::ListValues(const KeyRef& ref, std::vector<const ValueEntry*>* values) {
  values->clear();
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  const KeyNode* user = nullptr;
  const KeyNode* machine = nullptr;
  LONG err = ERROR_SUCCESS;
  if (ref.id != kNoKey && (err = m_store->Values(ref.id, &user)) != ERROR_SUCCESS) return err;
  if (ref.classes && ref.machineId != kNoKey && (err = m_store->Values(ref.machineId, &machine)) != ERROR_SUCCESS)
    return err;
  if (!user && !machine) return ERROR_KEY_DELETED;
  if (user)
    for (const ValueEntry& v : user->values) values->push_back(&v);
  if (machine)
    for (const ValueEntry& v : machine->values)
      if (!user || !user->valueIndex.count(v.fold)) values->push_back(&v);
  return ERROR_SUCCESS;
}

LONG RegistryCall::ListSubkeys(const KeyRef& ref, std::vector<const SubkeyEntry*>* subkeys) {
  subkeys->clear();
  if (!(ref.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  const KeyNode* user = nullptr;
  const KeyNode* machine = nullptr;
  LONG err = ERROR_SUCCESS;
  if (ref.id != kNoKey && (err = m_store->Subkeys(ref.id, &user)) != ERROR_SUCCESS) return err;
  if (ref.classes && ref.machineId != kNoKey && (err = m_store->Subkeys(ref.machineId, &machine)) != ERROR_SUCCESS)
    return err;
  if (!user && !machine) return ERROR_KEY_DELETED;
  if (user && !machine) {
    for (const SubkeyEntry& s : user->subkeys) subkeys->push_back(&s);
  } else if (machine && !user) {
    for (const SubkeyEntry& s : machine->subkeys) subkeys->push_back(&s);
  } else {
    // Both lists are sorted by folded name: merge them, the user's key winning a tie.
    size_t i = 0, j = 0;
    // Example: user A, C and machine B, C give A, B, C, where C is the user's entry and the
    // machine's C is skipped.
    while (i < user->subkeys.size() || j < machine->subkeys.size()) {
      if (j == machine->subkeys.size() ||
          (i < user->subkeys.size() && user->subkeys[i].fold <= machine->subkeys[j].fold)) {
        if (j < machine->subkeys.size() && user->subkeys[i].fold == machine->subkeys[j].fold) ++j;
        subkeys->push_back(&user->subkeys[i++]);
      } else {
        subkeys->push_back(&machine->subkeys[j++]);
      }
    }
  }
  return ERROR_SUCCESS;
}

// Outside the classes view the index goes straight into the key's own list. In the view, the
// merged list is rebuilt on each call, so indexes follow its sorted merge.
LONG RegistryCall::SubkeyAt(const KeyRef& ref, DWORD index, const SubkeyEntry** subkey) {
  *subkey = nullptr;
  if (!ref.classes) {
    if (!(ref.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    const KeyNode* node = nullptr;
    LONG err = m_store->Subkeys(ref.id, &node);
    if (err != ERROR_SUCCESS) return err;
    if (!node) return ERROR_KEY_DELETED;
    if (index >= node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    *subkey = &node->subkeys[index];
    return ERROR_SUCCESS;
  }
  std::vector<const SubkeyEntry*> all;
  LONG err = ListSubkeys(ref, &all);
  if (err != ERROR_SUCCESS) return err;
  if (index >= all.size()) return ERROR_NO_MORE_ITEMS;
  *subkey = all[index];
  return ERROR_SUCCESS;
}

LONG RegistryCall::ValueAt(const KeyRef& ref, DWORD index, const ValueEntry** value) {
  *value = nullptr;
  if (!ref.classes) {
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    const KeyNode* node = nullptr;
    LONG err = m_store->Values(ref.id, &node);
    if (err != ERROR_SUCCESS) return err;
    if (!node) return ERROR_KEY_DELETED;
    if (index >= node->values.size()) return ERROR_NO_MORE_ITEMS;
    *value = &node->values[index];
    return ERROR_SUCCESS;
  }
  std::vector<const ValueEntry*> all;
  LONG err = ListValues(ref, &all);
  if (err != ERROR_SUCCESS) return err;
  if (index >= all.size()) return ERROR_NO_MORE_ITEMS;
  *value = all[index];
  return ERROR_SUCCESS;
}

// Reads the node that writes would go to: in the classes view, the user's key when it exists, or
// else the machine's. The class and write time in Summarize therefore come from that one key,
// while its counts cover both sides.
LONG RegistryCall::Info(const KeyRef& ref, const KeyNode** node) {
  KeyId id = kNoKey;
  const std::u16string* hive = nullptr;
  LONG err = WriteTarget(ref, &id, &hive);
  if (err != ERROR_SUCCESS) return err;
  return m_store->Node(id, node);
}

LONG RegistryCall::Summarize(const KeyRef& ref, KeySummary* summary) {
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  const KeyNode* node = nullptr;
  LONG err = Info(ref, &node);
  if (err != ERROR_SUCCESS) return err;
  if (!node) return ERROR_KEY_DELETED;
  *summary = KeySummary();
  summary->keyClass = node->keyClass;
  summary->written = node->written;
  KeyRef all = ref;
  // Summarize needs only KEY_QUERY_VALUE. The copy gains the listing rights so that ListSubkeys
  // and ListValues do not refuse, and the handle's own rights stay unchanged.
  all.access |= KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
  std::vector<const SubkeyEntry*> subkeys;
  if ((err = ListSubkeys(all, &subkeys)) != ERROR_SUCCESS) return err;
  summary->subkeys = DWORD(subkeys.size());
  for (const SubkeyEntry* s : subkeys) {
    // The maxima are the sizes of the stored strings, taken over the merged lists.
    summary->maxSubkeyName = std::max(summary->maxSubkeyName, DWORD(s->name.size()));
    summary->maxSubkeyClass = std::max(summary->maxSubkeyClass, DWORD(s->keyClass.size()));
  }
  std::vector<const ValueEntry*> values;
  if ((err = ListValues(all, &values)) != ERROR_SUCCESS) return err;
  summary->values = DWORD(values.size());
  for (const ValueEntry* v : values) {
    summary->maxValueName = std::max(summary->maxValueName, DWORD(v->name.size()));
    summary->maxValueData = std::max(summary->maxValueData, DWORD(v->data.size()));
  }
  return ERROR_SUCCESS;
}

// Writes land on the write target, so in the classes view a value set through a key that exists
// only on the machine side goes to the machine's key and needs the right to write the machine
// hive.
LONG RegistryCall::SetValue(const KeyRef& ref, std::u16string_view name, DWORD type, const BYTE* data, size_t size) {
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  KeyId id = kNoKey;
  const std::u16string* hive = nullptr;
  LONG err = WriteTarget(ref, &id, &hive);
  if (err != ERROR_SUCCESS) return err;
  if (!MayWriteHive(*hive)) return ERROR_ACCESS_DENIED;
  return m_store->SetValue(id, name, type, data, size);
}

LONG RegistryCall::DeleteValue(const KeyRef& ref, std::u16string_view name) {
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  KeyId id = kNoKey;
  const std::u16string* hive = nullptr;
  LONG err = WriteTarget(ref, &id, &hive);
  if (err != ERROR_SUCCESS) return err;
  if (ref.classes && id == ref.id && ref.machineId != kNoKey) {
    // The merged view shows the machine's value when the user's key lacks it: delete that one.
    const ValueEntry* own = nullptr;
    if ((err = m_store->Value(id, FoldName(name), &own)) != ERROR_SUCCESS) return err;
    // When the user's key holds the value, only that copy is deleted, and a machine value of the
    // same name then shows through the merged view.
    if (!own && Exists(ref.machineId, &err)) {
      id = ref.machineId;
      hive = &m_machineHive;
    }
  }
  if (!MayWriteHive(*hive)) return ERROR_ACCESS_DENIED;
  return m_store->DeleteValue(id, name);
}

LONG RegistryCall::DeleteKey(const KeyRef& base, std::u16string_view subKey) {
  KeyRef target;
  LONG err = Walk(base, subKey, &target);
  if (err != ERROR_SUCCESS) return err;
  // The root of the classes view itself cannot be deleted. An empty subkey names the handle's own
  // key, which is then deleted unless it is a root or a user's hive.
  if (target.classesRoot) return ERROR_ACCESS_DENIED;
  KeyId id = kNoKey;
  const std::u16string* hive = nullptr;
  if ((err = WriteTarget(target, &id, &hive)) != ERROR_SUCCESS) return err;
  const KeyNode* node = nullptr;
  if ((err = m_store->Node(id, &node)) != ERROR_SUCCESS) return err;
  // The roots and the users' hives are not keys one can delete.
  if (!node || node->parent == kNoKey || node->parent == kUsersRoot) return ERROR_ACCESS_DENIED;
  if (!MayWriteHive(*hive)) return ERROR_ACCESS_DENIED;
  return m_store->DeleteKey(id);
}

LONG RegistryCall::DeleteTree(const KeyRef& base, const std::u16string_view* subKey) {
  constexpr REGSAM kNeeded = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
  if ((base.access & kNeeded) != kNeeded) return ERROR_ACCESS_DENIED;
  KeyRef target = base;
  LONG err = ERROR_SUCCESS;
  if (subKey && (err = Walk(base, *subKey, &target)) != ERROR_SUCCESS) return err;
  // With no subkey, self is false and the refusal of roots and hives is skipped; the store
  // receives the target together with that flag.
  bool self = subKey != nullptr;
  if (self && target.classesRoot) return ERROR_ACCESS_DENIED;
  KeyId id = kNoKey;
  const std::u16string* hive = nullptr;
  if ((err = WriteTarget(target, &id, &hive)) != ERROR_SUCCESS) return err;
  const KeyNode* node = nullptr;
  if ((err = m_store->Node(id, &node)) != ERROR_SUCCESS) return err;
  if (!node) return ERROR_KEY_DELETED;
  if (self && (node->parent == kNoKey || node->parent == kUsersRoot)) return ERROR_ACCESS_DENIED;
  if (!MayWriteHive(*hive)) return ERROR_ACCESS_DENIED;
  return m_store->DeleteTree(id, self);
}

LONG RegistryCall::EditValue(const KeyRef& ref, std::u16string_view name, const ValueEdit& edit, bool asSystem) {
  constexpr REGSAM kNeeded = KEY_QUERY_VALUE | KEY_SET_VALUE;
  if ((ref.access & kNeeded) != kNeeded) return ERROR_ACCESS_DENIED;
  // EditValue works on one concrete key, so the merged classes view is refused; asSystem skips
  // only the hive check, not the rights on the handle.
  if (ref.classes) return ERROR_INVALID_PARAMETER;
  LONG err = ERROR_SUCCESS;
  if (!Exists(ref.id, &err)) return err != ERROR_SUCCESS ? err : LONG(ERROR_KEY_DELETED);
  if (!asSystem && !MayWriteHive(ref.hive)) return ERROR_ACCESS_DENIED;
  return m_store->EditValue(ref.id, name, edit);
}

LONG RegistryCall::OpenAsSystem(const KeyRef& base, std::u16string_view subKey, KeyRef* out) {
  LONG err = Walk(base, subKey, out);
  if (err != ERROR_SUCCESS) return err;
  // No Grant is made: the result gets full rights whatever the user's restriction or the base's
  // rights.
  out->access = KEY_ALL_ACCESS;
  return ERROR_SUCCESS;
}

LONG RegistryCall::Flush(const KeyRef& ref) {
  KeyId id = kNoKey;
  const std::u16string* hive = nullptr;
  LONG err = WriteTarget(ref, &id, &hive);
  if (err != ERROR_SUCCESS) return err;
  // Only the key's existence is checked, and the flush covers the whole store, not just this key.
  return m_store->Flush();
}

}  // namespace platform::registry
