// Everything the platform stand-in offers to components, in one include.
#pragma once

#include "platform/Types.h"
#include "platform/Errors.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/Modules.h"
#include "platform/Threads.h"
#include "platform/Com.h"
#include "platform/SetupApi.h"
#include "platform/Spooler.h"
#include "platform/PrintAsyncNotify.h"
#include "platform/PrintOemUI.h"
#include "platform/Boundary.h"
#include "platform/Devices.h"
#include "platform/Shell.h"
// Sockets (platform/Winsock.h) are included on their own, as on the platform.
