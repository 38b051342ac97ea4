#pragma once
// The general helpers every part of Penvik calls: numbers in text, text
// comparison and splitting, dates and the clock, clone-able objects and lists,
// values of bound variables in text.
#include "Clock.h"
#include "KorClass.h"
#include "KorDates.h"
#include "KorText.h"
#include "TypedValues.h"
