<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>SystemTrayController</name>
    <message>
        <source>Bring back</source>
        <translation>Bring back</translation>
    </message>
    <message>
        <source>Vaxon</source>
        <translation>Vaxon</translation>
    </message>
    <message>
        <source>Application is running in background</source>
        <translation>Application is running in background</translation>
    </message>
    <message>
        <source>Vaxon Application</source>
        <translation>Vaxon Application</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Show</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Passkey over Bluetooth</source>
        <translation>Passkey over Bluetooth</translation>
    </message>
    <message>
        <source>Passkey over NFC</source>
        <translation>Passkey over NFC</translation>
    </message>
    <message>
        <source>HID over Bluetooth</source>
        <translation>HID over Bluetooth</translation>
    </message>
    <message>
        <source>HID over NFC</source>
        <translation>HID over NFC</translation>
    </message>
    <message>
        <source>Browser over FIDO</source>
        <translation>Browser over FIDO</translation>
    </message>
    <message>
        <source>HID over FIDO</source>
        <translation>HID over FIDO</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
</context>
</TS>
