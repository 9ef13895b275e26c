// The DOMDocument class of the platform's XML DOM (created through CoCreateInstance).
#pragma once

#include "platform/XmlDom.h"

namespace platform::com {

// Creates a DOM document (no aggregation) and hands out the interface asked for.
HRESULT CreateXmlDocument(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace platform::com
