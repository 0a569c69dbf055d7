// The core library's QML type registration covers every class of the library;
// the fuzz build compiles only the decoders, so it registers nothing.
void qml_register_types_brain() {}
