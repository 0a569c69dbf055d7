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
<context>
    <name>SplashScreen</name>
    <message>
        <source>Welcome to</source>
        <translation>Bienvenue sur</translation>
    </message>
</context>
<context>
    <name>EulaPage</name>
    <message>
        <source>Required agreement</source>
        <translation>Entente requise</translation>
    </message>
    <message>
        <source>Please read and accept before the setup</source>
        <translation>Veuillez lire et accepter avant la configuration</translation>
    </message>
    <message>
        <source>Read more</source>
        <translation>En savoir plus</translation>
    </message>
    <message>
        <source>Back to top</source>
        <translation>Retour en haut</translation>
    </message>
    <message>
        <source>I know and accept the &lt;a href=&quot;%1&quot;&gt;Vaxon Ring Mobile Application End User License Agreement&lt;/a&gt;</source>
        <translation>Je connais et j'accepte le &lt;a href=&quot;%1&quot;&gt;Contrat de licence d'utilisateur final de l'application mobile Vaxon Ring&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
</context>
</TS>
