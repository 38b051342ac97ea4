#pragma once
// The Windows-1252 tables lie with the error and stream bases, whose
// messages are Windows-1252 too; the texts reach them by this name as well.
#include "library/core/Win1252.h"
