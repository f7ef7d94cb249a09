<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Öffnen...</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>U&amp;ndo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederherstellen</translation>
    </message>
    <message>
        <source>&amp;Clear Selection</source>
        <translation>Auswahl &amp;aufheben</translation>
    </message>
    <message>
        <source>&amp;Velmend</source>
        <translation>&amp;Velmend</translation>
    </message>
    <message>
        <source>&amp;Zoom In</source>
        <translation>&amp;Vergrößern</translation>
    </message>
    <message>
        <source>&amp;Normal View</source>
        <translation>&amp;Normale Ansicht</translation>
    </message>
    <message>
        <source>&amp;Zoom Out</source>
        <translation>Ver&amp;kleinern</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Über</translation>
    </message>
    <message>
        <source>Open an existing file</source>
        <translation>Eine vorhandene Datei öffnen</translation>
    </message>
    <message>
        <source>Save the image under a new name</source>
        <translation>Das Bild unter einem neuen Namen speichern</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Die Anwendung beenden</translation>
    </message>
    <message>
        <source>Undo the last action</source>
        <translation>Die letzte Aktion rückgängig machen</translation>
    </message>
    <message>
        <source>Redo the previously undone action</source>
        <translation>Die zuletzt rückgängig gemachte Aktion wiederherstellen</translation>
    </message>
    <message>
        <source>Clear Selection</source>
        <translation>Auswahl aufheben</translation>
    </message>
    <message>
        <source>Velmend</source>
        <translation>Velmend</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>Normale Ansicht</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>Den Info-Dialog der Anwendung anzeigen</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>Die Hilfe der Anwendung anzeigen</translation>
    </message>
    <message>
        <source>Marker size</source>
        <translation>Markergröße</translation>
    </message>
    <message>
        <source>Velmending...</source>
        <translation>Velmending...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>File loaded</source>
        <translation>Datei geladen</translation>
    </message>
    <message>
        <source>File saved</source>
        <translation>Datei gespeichert</translation>
    </message>
    <message>
        <source>File saved without the photo&apos;s metadata</source>
        <translation>Datei ohne die Metadaten des Fotos gespeichert</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>Bild öffnen</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Images (*jpg *.jpeg *.bmp *.png *.gif);;All files (*.*)</source>
        <translation>Bilder (*jpg *.jpeg *.bmp *.png *.gif);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>Kann die Datei %1 nicht lesen.</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>Kann die Datei %1 nicht schreiben.</translation>
    </message>
    <message>
        <source>The image has been modified.
Do you want to save your changes?</source>
        <translation>Das Bild wurde geändert.
Möchten Sie die Änderungen speichern?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>There is not enough memory to fill the selection.</source>
        <translation>Es ist nicht genug Speicher vorhanden, um die Auswahl zu füllen.</translation>
    </message>
    <message>
        <source>There is not enough memory to undo the fill.</source>
        <translation>Es ist nicht genug Speicher vorhanden, um die Füllung rückgängig zu machen.</translation>
    </message>
    <message>
        <source>There is not enough memory to redo the fill.</source>
        <translation>Es ist nicht genug Speicher vorhanden, um die Füllung wiederherzustellen.</translation>
    </message>
    <message>
        <source>Velmend &amp;Multi-Scale</source>
        <translation>Velmend &amp;mehrskalig</translation>
    </message>
    <message>
        <source>Fill large areas keeping their structure</source>
        <translation>Große Flächen füllen und dabei ihre Struktur erhalten</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Fit to &amp;Window</source>
        <translation>An &amp;Fenster anpassen</translation>
    </message>
    <message>
        <source>Fit the image to the window</source>
        <translation>Das Bild an das Fenster anpassen</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Copy the picture to the clipboard</source>
        <translation>Das Bild in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>Open the picture on the clipboard as a new photo</source>
        <translation>Das Bild aus der Zwischenablage als neues Foto öffnen</translation>
    </message>
    <message>
        <source>&amp;Clear Menu</source>
        <translation>Menü &amp;leeren</translation>
    </message>
    <message>
        <source>Clear the list of recent files</source>
        <translation>Die Liste der zuletzt verwendeten Dateien leeren</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
    <message>
        <source>The file no longer exists; it was removed from the recent files.</source>
        <translation>Die Datei existiert nicht mehr; sie wurde aus den zuletzt verwendeten Dateien entfernt.</translation>
    </message>
    <message>
        <source>The clipboard holds no picture.</source>
        <translation>Die Zwischenablage enthält kein Bild.</translation>
    </message>
    <message>
        <source>Load Selection...</source>
        <translation>Auswahl laden...</translation>
    </message>
    <message>
        <source>Replace the selection by one saved as an image</source>
        <translation>Die Auswahl durch eine als Bild gespeicherte ersetzen</translation>
    </message>
    <message>
        <source>Save Selection As...</source>
        <translation>Auswahl speichern unter...</translation>
    </message>
    <message>
        <source>Save the selection as an image, white where selected</source>
        <translation>Die Auswahl als Bild speichern, weiß wo ausgewählt</translation>
    </message>
    <message>
        <source>&amp;Grow Selection</source>
        <translation>Auswahl &amp;vergrößern</translation>
    </message>
    <message>
        <source>Grow the selection by %1 pixels</source>
        <translation>Die Auswahl um %1 Pixel vergrößern</translation>
    </message>
    <message>
        <source>Shrin&amp;k Selection</source>
        <translation>Auswahl ver&amp;kleinern</translation>
    </message>
    <message>
        <source>Shrink the selection by %1 pixels</source>
        <translation>Die Auswahl um %1 Pixel verkleinern</translation>
    </message>
    <message>
        <source>Load Selection</source>
        <translation>Auswahl laden</translation>
    </message>
    <message>
        <source>Save Selection As</source>
        <translation>Auswahl speichern unter</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG-Bilder (*.png)</translation>
    </message>
    <message>
        <source>Selection saved</source>
        <translation>Auswahl gespeichert</translation>
    </message>
    <message>
        <source>E&amp;xclude From Source</source>
        <translation>Von der &amp;Quelle ausschließen</translation>
    </message>
    <message>
        <source>Paint areas the fill must not copy from</source>
        <translation>Bereiche malen, aus denen die Füllung nicht kopieren darf</translation>
    </message>
    <message>
        <source>Clear E&amp;xclusion</source>
        <translation>Ausschluss &amp;aufheben</translation>
    </message>
    <message>
        <source>Let the fill copy from everywhere in the source rectangle again</source>
        <translation>Die Füllung wieder aus dem ganzen Quellrechteck kopieren lassen</translation>
    </message>
</context>
</TS>
