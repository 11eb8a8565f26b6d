<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>HttpError</name>
    <message>
        <source>File not found on the server (%1)</source>
        <translation>Datei auf dem Server nicht gefunden (%1)</translation>
    </message>
    <message>
        <source>The server is busy (%1)</source>
        <translation>Der Server ist ausgelastet (%1)</translation>
    </message>
    <message>
        <source>Server error %1</source>
        <translation>Serverfehler %1</translation>
    </message>
    <message>
        <source>The server refused the file (%1)</source>
        <translation>Der Server verweigert die Datei (%1)</translation>
    </message>
    <message>
        <source>No answer from the server</source>
        <translation>Keine Antwort vom Server</translation>
    </message>
    <message>
        <source>Connection lost</source>
        <translation>Verbindung unterbrochen</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>The answer is too large</source>
        <translation>Die Antwort ist zu groß</translation>
    </message>
    <message>
        <source>The file changed on the server</source>
        <translation>Die Datei hat sich auf dem Server geändert</translation>
    </message>
    <message>
        <source>The server sent another part of the file than asked for</source>
        <translation>Der Server schickte einen anderen Teil der Datei als angefragt</translation>
    </message>
    <message>
        <source>The server sends the whole file instead of a part</source>
        <translation>Der Server schickt die ganze Datei statt eines Teils</translation>
    </message>
    <message>
        <source>The server sent the file compressed (%1)</source>
        <translation>Der Server schickte die Datei komprimiert (%1)</translation>
    </message>
    <message>
        <source>Secure connection to %1 failed: %2</source>
        <translation>Sichere Verbindung zu %1 fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>The server sent the download to an address that is not allowed</source>
        <translation>Der Server leitete den Download an eine nicht erlaubte Adresse weiter</translation>
    </message>
    <message>
        <source>Server %1 not found</source>
        <translation>Server %1 nicht gefunden</translation>
    </message>
    <message>
        <source>The proxy asks for a user name and password (407): give them in its address, as in http_proxy=http://user:password@host:port</source>
        <translation>Der Proxy verlangt einen Benutzernamen und ein Passwort (407): bitte in seiner Adresse angeben, etwa http_proxy=http://benutzer:passwort@host:port</translation>
    </message>
    <message>
        <source>No server answers at %1</source>
        <translation>Kein Server antwortet unter %1</translation>
    </message>
</context>
<context>
    <name>LoadThread</name>
    <message>
        <source>Paused until %1</source>
        <translation>Angehalten bis %1</translation>
    </message>
    <message>
        <source>Waiting for the network</source>
        <translation>Warten auf das Netzwerk</translation>
    </message>
    <message>
        <source>Vemlis loader stopped: %1</source>
        <translation>Vemlis loader wurde beendet: %1</translation>
    </message>
    <message>
        <source>The list of episodes at
%1
is larger than %2 MB (%3 MB).</source>
        <translation>Die Liste der Folgen unter
%1
ist größer als %2 MB (%3 MB).</translation>
    </message>
    <message>
        <source>The list of episodes at
%1
is larger than %2 MB.</source>
        <translation>Die Liste der Folgen unter
%1
ist größer als %2 MB.</translation>
    </message>
    <message>
        <source>The downloaded file could not be read: %1</source>
        <translation>Die heruntergeladene Datei konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The answer from
%1
is not a list of episodes.</source>
        <translation>Die Antwort von
%1
ist keine Liste der Folgen.</translation>
    </message>
    <message>
        <source>The server has no list of episodes at
%1
%2</source>
        <translation>Der Server hat keine Liste der Folgen unter
%1
%2</translation>
    </message>
    <message>
        <source>The list of episodes could not be loaded from
%1
%2</source>
        <translation>Die Liste der Folgen konnte nicht geladen werden von
%1
%2</translation>
    </message>
    <message>
        <source>Not enough free space for the temporary file: %1 MB needed, %2 MB free</source>
        <translation>Nicht genug freier Speicher für die temporäre Datei: %1 MB nötig, %2 MB frei</translation>
    </message>
    <message>
        <source>A movie of this file waits for a new name</source>
        <translation>Ein Film dieser Datei wartet auf einen neuen Namen</translation>
    </message>
</context>
<context>
    <name>UiTexts</name>
    <message>
        <source>Names of files could be generated by mask. Mask must include full path to file. The following  substrings are substitutions:

/s - Season index
/S - Season title
/l - Two-letters code of language
/L - Full language
/B - Bitrate
/n - Index of episode in season (2 digits)
/N - Index of episode in season (1 or 2 digits)
/t - Title of episode in episode&apos;s language including index
/T - Title of episode in episode&apos;s language without index
/e - Title of episode in English including index
/E - Title of episode in English without index</source>
        <translation>Dateinamen können aus einer Maske erzeugt werden. Die Maske muss den vollständigen Pfad der Datei enthalten. Folgende Zeichenfolgen werden ersetzt:

/s - Nummer der Staffel
/S - Titel der Staffel
/l - Sprachkürzel aus zwei Buchstaben
/L - Sprache ausgeschrieben
/B - Bitrate
/n - Nummer der Folge in der Staffel (2 Ziffern)
/N - Nummer der Folge in der Staffel (1 oder 2 Ziffern)
/t - Titel der Folge in ihrer Sprache, mit Nummer
/T - Titel der Folge in ihrer Sprache, ohne Nummer
/e - Titel der Folge auf Englisch, mit Nummer
/E - Titel der Folge auf Englisch, ohne Nummer</translation>
    </message>
    <message>
        <source>Some other movies found in file which contains a movie you&apos;ve just checked. It could be other episodes orthe same episode, but in other language or bitrate. All the movies containing in this file will be downloaded in any case while downloading a movie you checked. Other movies from this file to be saved could be checked in list below. That&apos;s better to save all the movies at the same time, because in this case you needn&apos;t download the same file again.</source>
        <translation>Die Datei mit dem eben angehakten Film enthält noch weitere Filme: andere Folgen oder dieselbe Folge in einer anderen Sprache oder Bitrate. Beim Herunterladen des angehakten Films wird die ganze Datei mit allen ihren Filmen heruntergeladen. Welche weiteren Filme dieser Datei gespeichert werden sollen, können Sie in der Liste unten anhaken. Am besten speichern Sie alle Filme auf einmal, dann muss dieselbe Datei nicht noch einmal heruntergeladen werden.</translation>
    </message>
    <message>
        <source>Some other movies checked to be downloaded found in file which contains a movie you&apos;ve just unchecked. You can uncheck them all as well as this one. Unchecking of one movie would not decrease size of recieving data. Uncheck the movies you do NOT want to be downloaded. The movies you would leave checked will be downloaded.</source>
        <translation>Die Datei mit dem eben abgehakten Film enthält noch weitere Filme, die zum Herunterladen angehakt sind. Sie können sie alle ebenso abhaken. Das Abhaken eines einzelnen Films verringert die zu empfangende Datenmenge nicht. Haken Sie die Filme ab, die NICHT heruntergeladen werden sollen. Die angehakten Filme werden heruntergeladen.</translation>
    </message>
    <message>
        <source>This movie has already been downloaded. Are you sure that you want to load it again?</source>
        <translation>Dieser Film wurde bereits heruntergeladen. Wollen Sie ihn wirklich noch einmal herunterladen?</translation>
    </message>
    <message>
        <source>You already tried to load this movie, but it was not found at the server. Are you sure that you want to try loading this movie again?</source>
        <translation>Sie haben schon versucht, diesen Film herunterzuladen, aber er wurde auf dem Server nicht gefunden. Wollen Sie es wirklich noch einmal versuchen?</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Seasons</source>
        <translation>Staffeln</translation>
    </message>
    <message>
        <source>Season</source>
        <translation>Staffel</translation>
    </message>
    <message>
        <source>Number of episodes in season</source>
        <translation>Anzahl der Folgen in der Staffel</translation>
    </message>
    <message>
        <source>Episodes</source>
        <translation>Folgen</translation>
    </message>
    <message>
        <source>Episode</source>
        <translation>Folge</translation>
    </message>
    <message>
        <source>Number of variants the episode is available in</source>
        <translation>Anzahl der Varianten, in denen die Folge verfügbar ist</translation>
    </message>
    <message>
        <source>Number of variants the episode is checked to be downloaded in</source>
        <translation>Anzahl der Varianten, in denen die Folge zum Herunterladen angehakt ist</translation>
    </message>
    <message>
        <source>Number of variants the episode is downloaded in</source>
        <translation>Anzahl der Varianten, in denen die Folge heruntergeladen ist</translation>
    </message>
    <message>
        <source>Number of variants with wrong links</source>
        <translation>Anzahl der Varianten mit falschem Link</translation>
    </message>
    <message>
        <source>Variants of episode&apos;s downloads</source>
        <translation>Varianten der Folge zum Herunterladen</translation>
    </message>
    <message>
        <source>Bitrate</source>
        <translation>Bitrate</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Not in queue</source>
        <translation>Nicht in der Warteschlange</translation>
    </message>
    <message>
        <source>In queue</source>
        <translation>In der Warteschlange</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Heruntergeladen</translation>
    </message>
    <message>
        <source>Wrong link</source>
        <translation>Falscher Link</translation>
    </message>
    <message>
        <source>How to assign names to files</source>
        <translation>Wie die Dateien benannt werden</translation>
    </message>
    <message>
        <source>Enter name of every file by hands</source>
        <translation>Jeden Dateinamen von Hand eingeben</translation>
    </message>
    <message>
        <source>Generate names by mask</source>
        <translation>Namen aus einer Maske erzeugen</translation>
    </message>
    <message>
        <source>Mask:</source>
        <translation>Maske:</translation>
    </message>
    <message>
        <source>Syntax</source>
        <translation>Syntax</translation>
    </message>
    <message>
        <source>AVI files (*.avi)|*.avi|All files (*.*)|*.*</source>
        <translation>AVI-Dateien (*.avi)|*.avi|Alle Dateien (*.*)|*.*</translation>
    </message>
    <message>
        <source>Saving episode </source>
        <translation>Folge speichern: </translation>
    </message>
    <message>
        <source>Vemlis loader</source>
        <translation>Vemlis loader</translation>
    </message>
    <message>
        <source>Vemlis loader 1.0 for Linux - downloads the episodes of the series</source>
        <translation>Vemlis loader 1.0 für Linux - lädt die Folgen der Serie herunter</translation>
    </message>
    <message>
        <source>Please wait: the list of available episodes is updating...</source>
        <translation>Bitte warten: Die Liste der verfügbaren Folgen wird aktualisiert...</translation>
    </message>
    <message>
        <source>Start download</source>
        <translation>Download starten</translation>
    </message>
    <message>
        <source>Cancel all downloads</source>
        <translation>Alle Downloads abbrechen</translation>
    </message>
    <message>
        <source>Language of titles</source>
        <translation>Sprache der Titel</translation>
    </message>
    <message>
        <source>Current download</source>
        <translation>Aktueller Download</translation>
    </message>
    <message>
        <source>URL:</source>
        <translation>URL:</translation>
    </message>
    <message>
        <source>Size, kB:</source>
        <translation>Größe, kB:</translation>
    </message>
    <message>
        <source>Recieved, kB:</source>
        <translation>Empfangen, kB:</translation>
    </message>
    <message>
        <source>Speed, kB/s:</source>
        <translation>Geschwindigkeit, kB/s:</translation>
    </message>
    <message>
        <source>Time left:</source>
        <translation>Restzeit:</translation>
    </message>
    <message>
        <source>Movies which are loading now</source>
        <translation>Filme, die gerade geladen werden</translation>
    </message>
    <message>
        <source>Abort download</source>
        <translation>Download abbrechen</translation>
    </message>
    <message>
        <source>Abord download after current file</source>
        <translation>Nach der aktuellen Datei abbrechen</translation>
    </message>
    <message>
        <source>Queue of downloads</source>
        <translation>Warteschlange</translation>
    </message>
    <message>
        <source>Finished downloads</source>
        <translation>Fertige Downloads</translation>
    </message>
    <message>
        <source>Please wait: the recieved file is being splitted to movies...</source>
        <translation>Bitte warten: Die empfangene Datei wird in Filme aufgeteilt...</translation>
    </message>
    <message>
        <source>No files selected. Please check files to download.</source>
        <translation>Keine Dateien ausgewählt. Bitte haken Sie die Dateien zum Herunterladen an.</translation>
    </message>
    <message>
        <source>Do not ask again</source>
        <translation>Nicht mehr fragen</translation>
    </message>
    <message>
        <source>The list of episodes could not be loaded. Check your network connection and try again.</source>
        <translation>Die Liste der Folgen konnte nicht geladen werden. Prüfen Sie Ihre Netzwerkverbindung und versuchen Sie es noch einmal.</translation>
    </message>
    <message>
        <source>Could not write the temporary file. The disk could be protected or overfilled. Take care of this problem and then restart the program.</source>
        <translation>Die temporäre Datei konnte nicht geschrieben werden. Der Datenträger ist vielleicht schreibgeschützt oder voll. Beheben Sie das Problem und starten Sie das Programm dann neu.</translation>
    </message>
    <message>
        <source>The file could not be saved by chosen name. Please, enter another name.</source>
        <translation>Die Datei konnte nicht unter dem gewählten Namen gespeichert werden. Bitte geben Sie einen anderen Namen ein.</translation>
    </message>
    <message>
        <source>Another try to load</source>
        <translation>Erneuter Ladeversuch</translation>
    </message>
    <message>
        <source>Download it again</source>
        <translation>Erneut herunterladen</translation>
    </message>
    <message>
        <source>Do not download it</source>
        <translation>Nicht herunterladen</translation>
    </message>
    <message>
        <source>More than one movie in file</source>
        <translation>Mehr als ein Film in der Datei</translation>
    </message>
    <message>
        <source>Check all</source>
        <translation>Alle anhaken</translation>
    </message>
    <message>
        <source>Uncheck all</source>
        <translation>Alle abhaken</translation>
    </message>
    <message>
        <source>Download checked</source>
        <translation>Angehakte herunterladen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Cancellation of download</source>
        <translation>Download abbrechen</translation>
    </message>
    <message>
        <source>Are you sure you want to cancel download of this movie?</source>
        <translation>Wollen Sie den Download dieses Films wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Cancel download</source>
        <translation>Download abbrechen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Cancellation of all downloads</source>
        <translation>Alle Downloads abbrechen</translation>
    </message>
    <message>
        <source>Are you sure that you want to cancell ALL the downloads?</source>
        <translation>Wollen Sie wirklich ALLE Downloads abbrechen?</translation>
    </message>
    <message>
        <source>Do not cancel</source>
        <translation>Nicht abbrechen</translation>
    </message>
    <message>
        <source>Adding a group of movies to downloads queue</source>
        <translation>Eine Gruppe von Filmen zur Warteschlange hinzufügen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>No season checked.</source>
        <translation>Keine Staffel angehakt.</translation>
    </message>
    <message>
        <source>No language checked.</source>
        <translation>Keine Sprache angehakt.</translation>
    </message>
    <message>
        <source>No bitrate checked.</source>
        <translation>Keine Bitrate angehakt.</translation>
    </message>
    <message>
        <source>Vemlis Loader is already running. There is no way to run more than one instance at the same time, becauseerrors are possible...</source>
        <translation>Vemlis Loader läuft bereits. Es kann nur eine Instanz gleichzeitig laufen, da sonst Fehler möglich sind...</translation>
    </message>
</context>
<context>
    <name>vemlis::AddressDialog</name>
    <message>
        <source>Vemlis loader</source>
        <translation>Vemlis loader</translation>
    </message>
    <message>
        <source>&amp;Address of the list of episodes:</source>
        <translation>Adresse der &amp;Liste der Folgen:</translation>
    </message>
    <message>
        <source>&amp;Try again</source>
        <translation>&amp;Erneut versuchen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
</context>
<context>
    <name>vemlis::DataFolder</name>
    <message>
        <source>The address of the list of episodes is not an http:// or https:// address:
%1</source>
        <translation>Die Adresse der Liste der Folgen ist keine http://- oder https://-Adresse:
%1</translation>
    </message>
    <message>
        <source>(set by VEMLIS_CATALOGUE_URL)</source>
        <translation>(gesetzt durch VEMLIS_CATALOGUE_URL)</translation>
    </message>
    <message>
        <source>(set as Url in [Catalogue] of the settings)</source>
        <translation>(gesetzt als Url in [Catalogue] der Einstellungen)</translation>
    </message>
</context>
<context>
    <name>vemlis::FileNamer</name>
    <message>
        <source>Mask</source>
        <translation>Maske</translation>
    </message>
    <message>
        <source>The name
%1
holds characters that a file name cannot have. Please, choose another name.</source>
        <translation>Der Name
%1
enthält Zeichen, die ein Dateiname nicht haben kann. Bitte wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>The name
%1
is already given to another movie: %2. Please, choose another name.</source>
        <translation>Der Name
%1
ist schon an einen anderen Film vergeben: %2. Bitte wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>Folders are written with &quot;\&quot;: here &quot;/&quot; starts a substitution.</source>
        <translation>Ordner werden mit &quot;\&quot; geschrieben: hier beginnt &quot;/&quot; eine Ersetzung.</translation>
    </message>
</context>
<context>
    <name>vemlis::MoviesQueue</name>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
</context>
<context>
    <name>vemlis::MultipleAdder</name>
    <message>
        <source>Also queue new episodes of this group</source>
        <translation>Auch neue Folgen dieser Gruppe einreihen</translation>
    </message>
</context>
<context>
    <name>vemlis::SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source> KiB/s</source>
        <translation> KiB/s</translation>
    </message>
    <message>
        <source>No limit</source>
        <translation>Keine Begrenzung</translation>
    </message>
    <message>
        <source>&amp;Speed limit:</source>
        <translation>&amp;Geschwindigkeitsbegrenzung:</translation>
    </message>
    <message>
        <source>Download &amp;only between</source>
        <translation>&amp;Nur herunterladen zwischen</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>Until</source>
        <translation>Bis</translation>
    </message>
    <message>
        <source>and</source>
        <translation>und</translation>
    </message>
    <message>
        <source>Do nothing</source>
        <translation>Nichts tun</translation>
    </message>
    <message>
        <source>Close the program</source>
        <translation>Das Programm schließen</translation>
    </message>
    <message>
        <source>Suspend the computer</source>
        <translation>Den Computer in Bereitschaft versetzen</translation>
    </message>
    <message>
        <source>Power off the computer</source>
        <translation>Den Computer ausschalten</translation>
    </message>
    <message>
        <source>&amp;When the queue is done:</source>
        <translation>&amp;Wenn die Warteschlange fertig ist:</translation>
    </message>
    <message>
        <source>Used from the next start. Empty: %1</source>
        <translation>Gilt ab dem nächsten Start. Leer: %1</translation>
    </message>
    <message>
        <source>Set by VEMLIS_CATALOGUE_URL: %1</source>
        <translation>Gesetzt durch VEMLIS_CATALOGUE_URL: %1</translation>
    </message>
    <message>
        <source>&amp;Address of the list of episodes:</source>
        <translation>Adresse der &amp;Liste der Folgen:</translation>
    </message>
    <message>
        <source>Only at start</source>
        <translation>Nur beim Start</translation>
    </message>
    <message>
        <source>&amp;Look for new episodes every</source>
        <translation>Nach neuen Folgen s&amp;uchen alle</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>Stunden</translation>
    </message>
    <message>
        <source>Look for new episodes every … hours</source>
        <translation>Alle … Stunden nach neuen Folgen suchen</translation>
    </message>
    <message>
        <source>Download new episodes by &amp;themselves</source>
        <translation>Neue Folgen von &amp;selbst herunterladen</translation>
    </message>
    <message>
        <source>&amp;Followed groups:</source>
        <translation>&amp;Verfolgte Gruppen:</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>None: tick &quot;Also queue new episodes of this group&quot; before Add</source>
        <translation>Keine: vor „Hinzufügen“ „Auch neue Folgen dieser Gruppe einreihen“ ankreuzen</translation>
    </message>
    <message>
        <source>&amp;Keep running in the tray when the window is closed</source>
        <translation>Im &amp;Infobereich weiterlaufen, wenn das Fenster geschlossen wird</translation>
    </message>
    <message>
        <source>Start when I log &amp;in</source>
        <translation>Beim Anmel&amp;den starten</translation>
    </message>
</context>
<context>
    <name>vemlis::SingleInstance</name>
    <message>
        <source>Vemlis loader cannot use its lock file
%1
%2</source>
        <translation>Vemlis loader kann seine Sperrdatei nicht verwenden
%1
%2</translation>
    </message>
    <message>
        <source>It is a symbolic link; remove it and start the program again.</source>
        <translation>Sie ist ein symbolischer Link; entfernen Sie ihn und starten Sie das Programm erneut.</translation>
    </message>
    <message>
        <source>It is not a regular file; remove it and start the program again.</source>
        <translation>Sie ist keine gewöhnliche Datei; entfernen Sie sie und starten Sie das Programm erneut.</translation>
    </message>
</context>
<context>
    <name>vemlis::StateSaver</name>
    <message>
        <source>The state of the downloads could not be saved to
%1
%2
What was saved there before is kept.</source>
        <translation>Der Stand der Downloads konnte nicht gespeichert werden in
%1
%2
Was dort zuvor gespeichert war, bleibt erhalten.</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>Es ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>The state of the downloads could not be read from
%1
%2
The program starts without it.</source>
        <translation>Der Stand der Downloads konnte nicht gelesen werden aus
%1
%2
Das Programm startet ohne ihn.</translation>
    </message>
</context>
<context>
    <name>vemlis::Tray</name>
    <message>
        <source>Hide the window</source>
        <translation>Fenster verbergen</translation>
    </message>
    <message>
        <source>Start download</source>
        <translation>Download starten</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Show the window</source>
        <translation>Fenster zeigen</translation>
    </message>
    <message>
        <source>Abort download</source>
        <translation>Download abbrechen</translation>
    </message>
</context>
<context>
    <name>vemlis::Twindow</name>
    <message>
        <source>Downloads finished</source>
        <translation>Downloads fertig</translation>
    </message>
    <message>
        <source>%1 movie(s) saved, %2 wrong link(s)</source>
        <translation>%1 Film(e) gespeichert, %2 falsche(r) Link(s)</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>The settings could not be written to</source>
        <translation>Die Einstellungen konnten nicht geschrieben werden in</translation>
    </message>
    <message>
        <source>Vemlis loader stopped</source>
        <translation>Vemlis loader wurde beendet</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>Datei %1 von %2</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Se&amp;ttings</source>
        <translation>E&amp;instellungen</translation>
    </message>
    <message>
        <source>Speed limit, download hours, and what happens when the queue is done (Ctrl+,)</source>
        <translation>Geschwindigkeitsbegrenzung, Download-Zeiten und was geschieht, wenn die Warteschlange fertig ist (Strg+,)</translation>
    </message>
    <message>
        <source>The list of episodes could not be loaded</source>
        <translation>Die Liste der Folgen konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>%1, next try in %2 s</source>
        <translation>%1, nächster Versuch in %2 s</translation>
    </message>
    <message>
        <source>Waiting:</source>
        <translation>Wartet:</translation>
    </message>
    <message>
        <source>All downloads done: %1 movie(s) saved, %2 wrong link(s)</source>
        <translation>Alle Downloads fertig: %1 Film(e) gespeichert, %2 falsche(r) Link(s)</translation>
    </message>
    <message numerus="yes">
        <source>%n new episode(s) queued</source>
        <translation>
            <numerusform>%n neue Folge eingereiht</numerusform>
            <numerusform>%n neue Folgen eingereiht</numerusform>
        </translation>
    </message>
    <message>
        <source>%1; %2; %3</source>
        <translation>%1; %2; %3</translation>
    </message>
    <message>
        <source>Every season</source>
        <translation>Jede Staffel</translation>
    </message>
    <message>
        <source>Next look for new episodes at %1</source>
        <translation>Nächste Suche nach neuen Folgen um %1</translation>
    </message>
    <message>
        <source>The start at login could not be changed in</source>
        <translation>Der Start bei der Anmeldung konnte nicht geändert werden in</translation>
    </message>
    <message>
        <source>Nothing received for %1 s</source>
        <translation>Seit %1 s nichts empfangen</translation>
    </message>
</context>
<context>
    <name>vemlis::UTF8ListView</name>
    <message>
        <source>checked</source>
        <translation>angehakt</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>nicht angehakt</translation>
    </message>
</context>
<context>
    <name>vemlis::WhenDone</name>
    <message>
        <source>The computer will be suspended in %1 s</source>
        <translation>Der Computer wird in %1 s in Bereitschaft versetzt</translation>
    </message>
    <message>
        <source>The computer will be powered off in %1 s</source>
        <translation>Der Computer wird in %1 s ausgeschaltet</translation>
    </message>
    <message>
        <source>Downloads finished</source>
        <translation>Downloads fertig</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The computer could not be suspended: no system bus</source>
        <translation>Der Computer konnte nicht in Bereitschaft versetzt werden: kein Systembus</translation>
    </message>
    <message>
        <source>The computer could not be powered off: no system bus</source>
        <translation>Der Computer konnte nicht ausgeschaltet werden: kein Systembus</translation>
    </message>
    <message>
        <source>The computer could not be suspended: %1</source>
        <translation>Der Computer konnte nicht in Bereitschaft versetzt werden: %1</translation>
    </message>
    <message>
        <source>The computer could not be powered off: %1</source>
        <translation>Der Computer konnte nicht ausgeschaltet werden: %1</translation>
    </message>
</context>
</TS>
