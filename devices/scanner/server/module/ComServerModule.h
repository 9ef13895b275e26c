// The in-process COM server glue that scanlib.dll and wiascan.dll share: the class object of the
// one class a module serves, the exports DllMain, DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer, and the registry keys they write and remove. A module
// links this code and says what sets it apart by defining ServedClass().
#pragma once

#include <cstddef>

#include "platform/Com.h"

// An interface that the module registers under HKCR\Interface, marshalled through its type library.
struct ComServerInterface {
  const GUID* iid;
  const char16_t* name;
};

// The class a module serves: its identifiers, its names in the registry, how an object is made and
// whether the module's objects are still alive.
struct ComServerClass {
  const GUID* clsid;
  const GUID* libid;                  // the class's type library
  const char16_t* progId;             // the versioned ProgID
  const char16_t* independentProgId;  // the version-independent ProgID
  const char16_t* className;          // the class's description, also the ProgIDs' default value
  const char16_t* typeLibName;        // the type library's help string
  // Makes an object for the class object's CreateInstance (aggregated when `outer` is given).
  HRESULT (*create)(IUnknown* outer, REFIID riid, void** ppv);
  // True while an object of the module is alive (DllCanUnloadNow then answers S_FALSE).
  bool (*objectsAlive)();
  // Interfaces registered under HKCR\Interface (none: nothing is written there).
  const ComServerInterface* interfaces;
  size_t interfaceCount;
};

// Defined by each module that links this code: the class it serves.
const ComServerClass& ServedClass();
