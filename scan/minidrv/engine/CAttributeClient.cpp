// Base of every participant of the attribute bus.
#include "CAttributeClient.h"

CAttributeClient::~CAttributeClient() {
  if (m_pBus) RemoveClientFromTree(m_pBus, this);
}

int64_t CAttributeClient::GetAttribute(int32_t) { return 0; }
void CAttributeClient::SetAttribute(int32_t, int64_t) {}
void CAttributeClient::OnAttributeChanged(int32_t) {}
