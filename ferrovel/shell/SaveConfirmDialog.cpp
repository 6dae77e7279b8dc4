#include "shell/SaveConfirmDialog.h"

int SaveConfirmDialog::showDialog()
{
    // Until the question can be asked, keep the user's work: the change is cancelled.
    return 2;
}
