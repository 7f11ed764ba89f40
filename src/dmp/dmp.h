#pragma once
// Diff, match and patch of texts: the whole of the module.
#include "dmp/diff.h"
#include "dmp/match.h"
#include "dmp/patch.h"
#include "dmp/patch_text.h"
#include "dmp/settings.h"
#include "dmp/text.h"
#include "dmp/text_patch.h"
