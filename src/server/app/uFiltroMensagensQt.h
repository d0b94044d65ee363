#pragma once
// Qt's own messages of a server without a desktop session. Qt warns at each
// start that XDG_RUNTIME_DIR is not set, which a service never has and the
// server does not use (it keeps nothing in a runtime folder): that one line
// is dropped; every other message goes where Qt would have put it.

// Installs the filter; called before the application object is made.
void FiltraMensagensQt();
