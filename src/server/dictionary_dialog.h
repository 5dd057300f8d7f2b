#pragma once
// Hands a dictionary request of the data commands to the picker window of the session's dialogs:
// the main page object's PagesHost::ShowDictionary.

#include "data/commands/dictionary_picker.h"

namespace torvan::dialogs {
class TDictionaryForm;
}  // namespace torvan::dialogs

namespace torvan::logic {
struct SessionState;
}  // namespace torvan::logic

namespace torvan::server {

void ShowDictionaryInDialog(dialogs::TDictionaryForm& form, const datacmds::DictionaryRequest& r,
                            const logic::SessionState& session);

}  // namespace torvan::server
