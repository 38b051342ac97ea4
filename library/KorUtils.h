#pragma once
// The general helpers every part of Penvik calls: numbers in text, text
// comparison and splitting, dates and the clock, clone-able objects and lists,
// values of bound variables in text.
#include "library/dates/Clock.h"
#include "library/objects/KorClass.h"
#include "library/dates/KorDates.h"
#include "library/text/KorText.h"
#include "library/objects/TypedValues.h"
