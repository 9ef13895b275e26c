// The spooler's asynchronous print notification channel (winspool.drv): the channel, data-object
// and callback interfaces, the asynchronous user-interface notification type and the function
// that opens a channel to the user's session.
#pragma once

#include "platform/Com.h"

typedef GUID PrintAsyncNotificationType;

// Who receives a channel's notifications, and whether the receiver answers.
enum PrintAsyncNotifyUserFilter { kPerUser = 0, kAllUsers = 1 };
enum PrintAsyncNotifyConversationStyle { kBiDirectional = 0, kUniDirectional = 1 };

DEFINE_GUID(IID_IPrintAsyncNotifyDataObject, 0x77CF513E, 0x5D49, 0x4789, 0x9F, 0x30, 0xD0, 0x82, 0x2B, 0x33, 0x5C,
            0x0D);
DEFINE_GUID(IID_IPrintAsyncNotifyCallback, 0x7DEF34C1, 0x9D92, 0x4C99, 0xB3, 0xB3, 0xDB, 0x94, 0xA9, 0xD4, 0x19,
            0x1B);
// The stand-in's own identifier: nothing in the system asks a channel for it.
DEFINE_GUID(IID_IPrintAsyncNotifyChannel, 0x51C0A7E2, 0x3B8D, 0x4F61, 0x9A, 0x2E, 0x6D, 0x40, 0x17, 0xC3, 0x88,
            0x5B);

// Notifications of this type carry an asyncPrintUIRequest text (UTF-16, terminated) followed by
// the binary record for the entry point it names; the user's session answers with a reply text.
DEFINE_GUID(NOTIFICATION_TYPE_ASYNC_UI, 0xF6853F92, 0xEB31, 0x4E23, 0xB6, 0xE7, 0xFD, 0x69, 0x05, 0x61, 0x53, 0xF0);

// The namespace of asyncPrintUIRequest texts, version 1 (58 characters).
#define ASYNC_PRINT_UI_REQUEST_NAMESPACE_V1 u"urn:qx-platform:schemas:printing:async-ui-request:version1"

struct IPrintAsyncNotifyDataObject : IUnknown {
  // The bytes, their size and the notification type; the object stays alive until ReleaseData.
  STDMETHOD(AcquireData)(BYTE** ppNotificationData, ULONG* pSize, PrintAsyncNotificationType** ppSchema) PURE;
  STDMETHOD(ReleaseData)() PURE;
};

struct IPrintAsyncNotifyChannel : IUnknown {
  STDMETHOD(SendNotification)(IPrintAsyncNotifyDataObject* pData) PURE;
  STDMETHOD(CloseChannel)(IPrintAsyncNotifyDataObject* pData) PURE;
};

struct IPrintAsyncNotifyCallback : IUnknown {
  STDMETHOD(OnEventNotify)(IPrintAsyncNotifyChannel* pChannel, IPrintAsyncNotifyDataObject* pData) PURE;
  STDMETHOD(ChannelClosed)(IPrintAsyncNotifyChannel* pChannel, IPrintAsyncNotifyDataObject* pData) PURE;
};

// Opens a channel for notifications of `pNotificationType` about printer `pszName` and hands it
// out with one reference; the channel keeps a reference to `pCallback` until it is closed.
PLATFORM_API HRESULT WINAPI CreatePrintAsyncNotifyChannel(PCWSTR pszName, PrintAsyncNotificationType* pNotificationType,
                                                          PrintAsyncNotifyUserFilter eUserFilter,
                                                          PrintAsyncNotifyConversationStyle eConversationStyle,
                                                          IPrintAsyncNotifyCallback* pCallback,
                                                          IPrintAsyncNotifyChannel** ppIAsynchNotification);
