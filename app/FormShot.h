#pragma once
#include <string>
// `--form NAME`: a form opened over the main screen once that is up, as its own button would
// open it, so a screenshot shows it.

// Empty when NAME is a form template of the installed content, else why it is refused (with
// the names there are).
std::string FormProblem(const std::string& name);
// Opens the form on the main scene's form stack on the first frame the main screen is shown.
// Returns the frame hook's id (it removes itself once the form is open).
int OpenFormOnMainScreen(const std::string& name);
