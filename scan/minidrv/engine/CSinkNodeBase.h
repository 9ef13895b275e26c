// End of a chain: the sink bases and the output sink that hands bands to the engine over the bus.
#pragma once

#include "CDibImage.h"
#include "CFilterNode.h"

class CSinkNodeBase : public CFilterNode {
 public:
  explicit CSinkNodeBase(AttributeBus* bus) : CFilterNode(bus) {}
  virtual void SetEnabled(bool flag) { m_enabled = flag; }
  // The layout code the format converter in front of the sink must produce.
  virtual void SetRequestedLayout(uint32_t layout) { m_requestedLayout = layout; }
  virtual uint32_t GetRequestedLayout() { return m_requestedLayout; }

 protected:
  bool m_enabled = false;
  uint32_t m_requestedLayout = 2;
};

class CImageSinkNode : public CSinkNodeBase {
 public:
  explicit CImageSinkNode(AttributeBus* bus) : CSinkNodeBase(bus) {}
  // Lines aligned to 4 bytes, as in a device-independent bitmap.
  uint32_t GetRequestedLayout() override { return 4; }
  virtual CDibImage* GetImageHeader() = 0;
};
