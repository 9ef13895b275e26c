// CRegistry: the installer's registry helper (typed values, deletion, copying) and registry text files.
#pragma once

#include "platform/Registry.h"
#include "platform/Types.h"

class CRegistry {
 public:
  CRegistry() {}
  virtual ~CRegistry() {}

  // A REG_SZ value of at most 4096 bytes. size 0xFFFFFFFF: no check (the buffer holds 4096 bytes
  // and a terminator). 87 for bad arguments or another type, 122 for a short buffer.
  static DWORD GetValue(const char* keyPath, const char* name, char* buffer, HKEY root = HKEY_LOCAL_MACHINE,
                        DWORD size = 0xFFFFFFFF);
  static DWORD SetValue(const char* keyPath, const char* name, const char* text, HKEY root = HKEY_LOCAL_MACHINE);
  static DWORD GetValue(const char* keyPath, const char* name, DWORD* value, HKEY root = HKEY_LOCAL_MACHINE);
  static DWORD SetValue(const char* keyPath, const char* name, DWORD value, HKEY root = HKEY_LOCAL_MACHINE);
  static DWORD DeleteValue(const char* keyPath, const char* name, HKEY root = HKEY_LOCAL_MACHINE);
  // Without singleKey: the whole tree, then the parents left empty (never a top-level key).
  // A deletion the platform refuses is reported with its code.
  static DWORD DeleteKey(const char* keyPath, bool singleKey = false, HKEY root = HKEY_LOCAL_MACHINE);
  // Copies string and DWORD values (with `recursive` of the whole tree); destination keys are made
  // only where a value arrives.
  static DWORD CopyKey(const char* source, const char* destination, bool recursive,
                       HKEY sourceRoot = HKEY_LOCAL_MACHINE, HKEY destinationRoot = HKEY_LOCAL_MACHINE);
  // Writes the key tree to a new registry text file.
  static DWORD SaveToFile(const char* keyPath, const char* fileName, HKEY root = HKEY_LOCAL_MACHINE);
  // Writes the sections of a registry text file into the registry. Only keys at or below
  // HKEY_LOCAL_MACHINE\Software\<MFG> of the running installation are written (the first form;
  // without a known MFG nothing is) or at or below HKEY_LOCAL_MACHINE\<ownedKey> (the second);
  // other sections are refused with 5 and loading goes on.
  static DWORD LoadFromFile(const char* fileName);
  static DWORD LoadFromFile(const char* fileName, const char* ownedKey);

 protected:
  static DWORD DeleteSubKey(const char* keyPath, HKEY root, int depth = 0);
  static DWORD DeleteEmptyParent(const char* keyPath, HKEY root);
  static DWORD CopyValue(HKEY source, DWORD count, const char* destination, HKEY destinationRoot);
  static DWORD SaveKey(class CProfile& profile, const char* keyPath, HKEY root, int depth);
};

// The MFG of the running installation, for the registry text confinement (set by the environment).
void SetRegistryOwner(const char* mfg);
