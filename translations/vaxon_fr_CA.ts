<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>SystemTrayController</name>
    <message>
        <source>Bring back</source>
        <translation>Ramener</translation>
    </message>
    <message>
        <source>Vaxon</source>
        <translation>Vaxon</translation>
    </message>
    <message>
        <source>Application is running in background</source>
        <translation>L'application fonctionne en arrière-plan</translation>
    </message>
    <message>
        <source>Vaxon Application</source>
        <translation>Application Vaxon</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Afficher</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Passkey over Bluetooth</source>
        <translation>Clé d'accès par Bluetooth</translation>
    </message>
    <message>
        <source>Passkey over NFC</source>
        <translation>Clé d'accès par NFC</translation>
    </message>
    <message>
        <source>HID over Bluetooth</source>
        <translation>HID par Bluetooth</translation>
    </message>
    <message>
        <source>HID over NFC</source>
        <translation>HID par NFC</translation>
    </message>
    <message>
        <source>Browser over FIDO</source>
        <translation>Navigateur par FIDO</translation>
    </message>
    <message>
        <source>HID over FIDO</source>
        <translation>HID par FIDO</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucun</translation>
    </message>
</context>
</TS>
