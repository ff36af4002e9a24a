#pragma once

// The helper functions every scene and layer shares (namespace general).
#include "general/Catalogue.h"
#include "general/DayChange.h"
#include "general/Language.h"
#include "general/LocalizedString.h"
#include "general/Screen.h"
#include "general/StringSplit.h"
#include "general/SystemSound.h"
#include "general/UserRecord.h"
