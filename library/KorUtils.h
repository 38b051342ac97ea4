#pragma once
// The general helpers every part of Penvik calls: numbers in text, text
// comparison and splitting, dates and the clock.
#include "Clock.h"
#include "KorDates.h"
#include "KorText.h"
