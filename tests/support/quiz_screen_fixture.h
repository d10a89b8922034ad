// The Quizzes screen drawn headless.
#pragma once

#include "quiz/screens/quiz_screen.h"
#include "support/screen_fixture.h"

using QuizScreenFixture = ScreenFixture<QuizScreenState>;
