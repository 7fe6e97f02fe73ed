#pragma once

// The Scheduler once it holds its mutex, inside its QApplication: the application object titled
// "orbitClip3 スケジューラー", its hidden form, and the loop until the form closes. What escapes the
// form's construction or the loop is shown by Application->ShowException (nothing for an error
// that is no Exception). Answers the exit code, 0.
int RunScheduler();
