// A record in a file that nothing names, as every library's class, message
// handler and factory records are. The program's build test looks for it in
// fretvault itself, so a link that drops such files (an archive instead of
// object libraries, section garbage collection) fails there and not in the
// field.
extern "C" {
extern const char fv_link_probe_record[];
const char fv_link_probe_record[] = "fretvault link probe";
}
