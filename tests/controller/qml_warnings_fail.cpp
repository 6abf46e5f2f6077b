// The controller tests that build the window load its whole scene: a QML warning in any of
// them fails the running test, as in the window's own tests.
#include "support/qml_warnings.h"

namespace
{
const bool failingOnQmlWarnings = (failTestsOnQmlWarnings(), true);
}
