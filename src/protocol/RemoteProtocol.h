#pragma once

// The remote-call protocol between the client and mirelo-server: action names, form and answer
// field names and result codes. Both sides include this header and nothing else of each other.

// "result" codes of the answers; 0 is success, every other value a failure whose "error" text
// the client shows as received.
enum RemoteResult : int {
    ResultOk = 0,
    ResultBadInput = 1,
    ResultNotAuthorised = 2,
    ResultLoginFailed = 3,
    ResultNameTaken = 4,
    ResultNotFound = 5,
    ResultTooLarge = 6,
    ResultUnknownAction = 7,
    ResultServerError = 8,
    ResultConflict = 9,
};

namespace RemoteAction {

inline constexpr char registerUser[] = "register";
inline constexpr char login[] = "login";
inline constexpr char logout[] = "logout";
inline constexpr char userPulse[] = "user_pulse";
inline constexpr char amountOfNotes[] = "get_amount_of_notes";
inline constexpr char noteListByOffset[] = "get_note_list_by_offset";
inline constexpr char noteContent[] = "get_note_content";
// Optional (see server/PROTOCOL-EXTENSIONS.md): the contents of several notes in one answer.
inline constexpr char noteContents[] = "get_note_contents";
// Inserts are posted as update_note_item without a note_id; their answers say insert_note_item.
inline constexpr char updateNote[] = "update_note_item";
inline constexpr char insertNote[] = "insert_note_item";
inline constexpr char deleteNote[] = "delete_note_item";
inline constexpr char deleteAttachment[] = "delete_attachment_item";
// Answers older servers gave; no request of today's client asks for them.
inline constexpr char insertAttachment[] = "insert_attachment_item";
inline constexpr char updateAttachment[] = "update_attachment_item";

} // namespace RemoteAction

namespace RemoteField {

// Every answer.
inline constexpr char action[] = "action";
inline constexpr char result[] = "result";
inline constexpr char error[] = "error";

// Accounts and sessions.
inline constexpr char name[] = "name";
inline constexpr char email[] = "email";
inline constexpr char password[] = "pwd";
inline constexpr char loginFrom[] = "login_from";
inline constexpr char ip[] = "ip";
inline constexpr char language[] = "lang";
inline constexpr char userId[] = "user_id";
inline constexpr char userName[] = "user_name";
inline constexpr char loginToken[] = "login_token";
inline constexpr char dataUpdatedAt[] = "data_updated_at";

// Notes.
inline constexpr char amount[] = "amount";
inline constexpr char offset[] = "offset";
inline constexpr char number[] = "number";
inline constexpr char notes[] = "notes";
inline constexpr char noteId[] = "note_id";
inline constexpr char noteLocalId[] = "note_local_id";
inline constexpr char title[] = "title";
inline constexpr char publicType[] = "public_type";
inline constexpr char setAt[] = "set_at";
inline constexpr char type[] = "type";
inline constexpr char content[] = "content";
inline constexpr char contentSize[] = "content_size";
inline constexpr char md5[] = "md5";
inline constexpr char version[] = "version";
inline constexpr char baseVersion[] = "base_version";
inline constexpr char clientKey[] = "client_key";
inline constexpr char repeated[] = "repeated";
// get_note_contents: the ids asked for (comma-separated), and those of the answer's notes that
// do not exist and that did not fit and are to be asked for again.
inline constexpr char noteIds[] = "note_ids";
inline constexpr char missing[] = "missing";
inline constexpr char more[] = "more";
// get_amount_of_notes: the most ids a get_note_contents call takes, from a server that offers it.
inline constexpr char contentsBatch[] = "contents_batch";
// A note's alarms (leads in minutes, comma-separated) and the answers to its reminders.
inline constexpr char alarms[] = "alarms";
inline constexpr char acknowledgedUpTo[] = "acknowledged_up_to";
inline constexpr char snoozedUntil[] = "snoozed_until";

// A listed note's own keys, and its attachments'.
inline constexpr char id[] = "id";
inline constexpr char attachments[] = "attachments";
inline constexpr char fileName[] = "filename";

// Attachments of an insert or update, one value per attachment.
inline constexpr char attachmentIds[] = "attachment_ids[]";
inline constexpr char attachmentLocalIds[] = "attachment_local_ids[]";
inline constexpr char attachmentFileNames[] = "attachment_file_names[]";
inline constexpr char attachmentContentSizes[] = "attachment_content_sizes[]";
inline constexpr char attachmentMd5s[] = "attachment_md5s[]";
inline constexpr char attachmentId[] = "attachment_id";
// An attachment answer's local id.
inline constexpr char localId[] = "local_id";

// How a note repeats: optional fields of a note write, keys of a listed note (non-empty ones
// only), and the list answer's mark that the server keeps them.
inline constexpr char rrule[] = "rrule";
inline constexpr char exdates[] = "exdates";
inline constexpr char seriesUid[] = "series_uid";
inline constexpr char recurrenceId[] = "recurrence_id";
inline constexpr char endAt[] = "end_at";
inline constexpr char repeats[] = "repeats";

} // namespace RemoteField

namespace RemoteLimit {
// Attachments the server takes on one note.
inline constexpr int maxAttachments = 200;
} // namespace RemoteLimit
