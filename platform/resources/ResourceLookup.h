// Resource lookup shared by the resource functions: the platform's language order and the
// bytes of a found resource.
#pragma once

#include <memory>
#include <vector>

#include "platform/Types.h"
#include "platform/internal/ResourceDirectory.h"

namespace platform {

// A found resource and the directory that keeps its bytes alive.
struct FoundResource {
  std::shared_ptr<const ResourceDirectory> directory;
  const ResourceDirectory::Entry* entry = nullptr;
};

// The languages FindResourceEx tries for `language`, in order, and whether the first language of
// the resource is taken when none of them is present (only for the neutral languages).
std::vector<WORD> ResourceLanguages(WORD language, bool& anyLanguage);

// FindResourceExW without the platform boundary: false with `error` set.
bool FindModuleResource(HMODULE module, const ResourceKey& type, const ResourceKey& name, WORD language,
                        FoundResource& found, DWORD& error);

}  // namespace platform
