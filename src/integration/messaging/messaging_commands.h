#pragma once
// The logic commands that reach outside services: HTTP GET and the two kinds of POST into
// controls, short messages and UDP requests, values of a JSON text into controls, QR codes drawn
// into image controls, and the web view. The network calls go through the session's
// SessionNetwork (logic::Host::Network()). Bound into the command table by BindMessagingCommands.

#include <string_view>

#include "logic/command_table.h"
#include "logic/run.h"

namespace torvan::integration {

// Command: ExecHttpRequest(control;url;headers)
// Arguments: control - where the reply goes; url - the address; headers - names of share-list
//            entries separated by ",", each sent as a request header with the entry's value
//            (all substituted)
// Effect: GET on the session's HTTP client (cookies and headers kept for the session; an empty
//         value removes that header); the reply lines, or the error's message, go into the
//         control.
void Cmd_ExecHttpRequest(logic::Run& run, std::string_view text);

// Command: HttpPostCode(url;fields;control;headers)
// Arguments: url - the address; fields - "name<c>value<c>kind" entries separated by "<p>", up to
//            the first empty one; control - where the reply goes; headers - as for
//            ExecHttpRequest (all substituted)
// Effect: form-encoded POST of every field (the kind is ignored) on a fresh client; the reply
//         goes into the control; a failed request fails the command.
void Cmd_HttpPostCode(logic::Run& run, std::string_view text);

// Command: ExecHttpPost(url;fields;control;headers)
// Arguments: as for HttpPostCode; kind "0" a form field, "1" a UTF-8 form field, "2" the path of
//            a file inside the application folder, sent as text/plain; other kinds are skipped
// Effect: multipart POST on a fresh client; the reply lines go into the control; a failed request
//         or a file that cannot be sent fails the command.
void Cmd_ExecHttpPost(logic::Run& run, std::string_view text);

// Command: SendSMS(first;second;third)
// Arguments: the three fields of the message (the second and third substituted)
// Effect: sends "Send_SMS;first;second;third" to the SMS service and writes the code of its reply
//         into share value 5 (99999 for no reply within the time-out or any other failure).
void Cmd_SendSMS(logic::Run& run, std::string_view text);

// Command: SendUDPServer(host;port;data;control)
// Arguments: host, port (9012 when not a number) and data substituted; control - where the reply
//            goes
// Effect: sends the data as one datagram and writes the reply into the control: empty when none
//         came within the time-out, "UnKnown Error" when sending or receiving failed.
void Cmd_SendUDPServer(logic::Run& run, std::string_view text);

// Command: UseMsg(address)
// Arguments: address - the web address (substituted)
// Effect: shows the address full screen in the web view.
void Cmd_UseMsg(logic::Run& run, std::string_view text);

// Command: ExecJSON(json;keys;controls;mode)
// Arguments: json - the JSON text; keys - separated by "|"; controls - separated by "," (all
//            three substituted); mode - "0" the key's value as text, "1" its object, braces
//            included, "2" the content of its array, "3" every top-level object of the text into
//            the list box named first in controls, one per item; any other mode writes empty text
// Effect: writes the n-th key's value into the n-th control, up to the first empty key.
void Cmd_ExecJSON(logic::Run& run, std::string_view text);

// Command: CreateEWM(text;image;unique)
// Arguments: text - the text to encode; image - an image control (both substituted); unique -
//            "1" gives the picture file a name of its own, otherwise every code is "EWM_BDF.BMP"
// Effect: draws the QR code of the text, stretched to the image's size, as a bitmap in the TEMP
//         folder of the application and shows it in the image (kind 2 takes the file, kind 17
//         its address).
void Cmd_CreateEWM(logic::Run& run, std::string_view text);

// Binds the commands above into a command table.
void BindMessagingCommands(logic::CommandTable& table);

}  // namespace torvan::integration
