<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nb_NO">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fil</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Rediger</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Vis</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hjelp</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fil</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Rediger</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Vis</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hjelp</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Åpne...</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Lagre &amp;som...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Avslutt</translation>
    </message>
    <message>
        <source>U&amp;ndo</source>
        <translation>&amp;Angre</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Gjør om</translation>
    </message>
    <message>
        <source>&amp;Clear Selection</source>
        <translation>&amp;Fjern markering</translation>
    </message>
    <message>
        <source>&amp;Velmend</source>
        <translation>&amp;Velmend</translation>
    </message>
    <message>
        <source>&amp;Zoom In</source>
        <translation>Zoom &amp;inn</translation>
    </message>
    <message>
        <source>&amp;Normal View</source>
        <translation>&amp;Normal visning</translation>
    </message>
    <message>
        <source>&amp;Zoom Out</source>
        <translation>Zoom &amp;ut</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Om</translation>
    </message>
    <message>
        <source>Open an existing file</source>
        <translation>Åpne en eksisterende fil</translation>
    </message>
    <message>
        <source>Save the image under a new name</source>
        <translation>Lagre bildet med et nytt navn</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Avslutt programmet</translation>
    </message>
    <message>
        <source>Undo the last action</source>
        <translation>Angre siste handling</translation>
    </message>
    <message>
        <source>Redo the previously undone action</source>
        <translation>Gjør om den sist angrede handlingen</translation>
    </message>
    <message>
        <source>Clear Selection</source>
        <translation>Fjern markering</translation>
    </message>
    <message>
        <source>Velmend</source>
        <translation>Velmend</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Zoom inn</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>Normal visning</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Zoom ut</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>Vis Om-dialogen for programmet</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>Vis programmets hjelp</translation>
    </message>
    <message>
        <source>Marker size</source>
        <translation>Markørstørrelse</translation>
    </message>
    <message>
        <source>Velmending...</source>
        <translation>Velmending...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Klar</translation>
    </message>
    <message>
        <source>File loaded</source>
        <translation>Fil lastet inn</translation>
    </message>
    <message>
        <source>File saved</source>
        <translation>Fil lagret</translation>
    </message>
    <message>
        <source>File saved without the photo&apos;s metadata</source>
        <translation>Fil lagret uten bildets metadata</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>Åpne bilde</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Lagre som</translation>
    </message>
    <message>
        <source>Images (*jpg *.jpeg *.bmp *.png *.gif);;All files (*.*)</source>
        <translation>Bilder (*jpg *.jpeg *.bmp *.png *.gif);;Alle filer (*.*)</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>Kan ikke lese fil %1.</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>Kan ikke skrive fil %1.</translation>
    </message>
    <message>
        <source>The image has been modified.
Do you want to save your changes?</source>
        <translation>Bildet er endret.
Ønsker du å lagre?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nei</translation>
    </message>
    <message>
        <source>There is not enough memory to fill the selection.</source>
        <translation>Det er ikke nok minne til å fylle utvalget.</translation>
    </message>
    <message>
        <source>There is not enough memory to undo the fill.</source>
        <translation>Det er ikke nok minne til å angre fyllingen.</translation>
    </message>
    <message>
        <source>There is not enough memory to redo the fill.</source>
        <translation>Det er ikke nok minne til å gjøre om fyllingen.</translation>
    </message>
    <message>
        <source>Velmend &amp;Multi-Scale</source>
        <translation>Velmend i flere &amp;skalaer</translation>
    </message>
    <message>
        <source>Fill large areas keeping their structure</source>
        <translation>Fyll store områder og bevar strukturen deres</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Fit to &amp;Window</source>
        <translation>Tilpass til &amp;vindu</translation>
    </message>
    <message>
        <source>Fit the image to the window</source>
        <translation>Tilpass bildet til vinduet</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopier</translation>
    </message>
    <message>
        <source>Copy the picture to the clipboard</source>
        <translation>Kopier bildet til utklippstavlen</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Lim inn</translation>
    </message>
    <message>
        <source>Open the picture on the clipboard as a new photo</source>
        <translation>Åpne bildet på utklippstavlen som et nytt foto</translation>
    </message>
    <message>
        <source>&amp;Clear Menu</source>
        <translation>&amp;Tøm menyen</translation>
    </message>
    <message>
        <source>Clear the list of recent files</source>
        <translation>Tøm listen over nylige filer</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Åpne &amp;nylig brukte</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Uten navn</translation>
    </message>
    <message>
        <source>The file no longer exists; it was removed from the recent files.</source>
        <translation>Filen finnes ikke lenger; den er fjernet fra de nylig brukte filene.</translation>
    </message>
    <message>
        <source>The clipboard holds no picture.</source>
        <translation>Utklippstavlen inneholder ikke noe bilde.</translation>
    </message>
    <message>
        <source>Load Selection...</source>
        <translation>Last inn utvalg...</translation>
    </message>
    <message>
        <source>Replace the selection by one saved as an image</source>
        <translation>Erstatt utvalget med et som er lagret som bilde</translation>
    </message>
    <message>
        <source>Save Selection As...</source>
        <translation>Lagre utvalg som...</translation>
    </message>
    <message>
        <source>Save the selection as an image, white where selected</source>
        <translation>Lagre utvalget som bilde, hvitt der det er valgt</translation>
    </message>
    <message>
        <source>&amp;Grow Selection</source>
        <translation>&amp;Utvid utvalget</translation>
    </message>
    <message>
        <source>Grow the selection by %1 pixels</source>
        <translation>Utvid utvalget med %1 piksler</translation>
    </message>
    <message>
        <source>Shrin&amp;k Selection</source>
        <translation>&amp;Krymp utvalget</translation>
    </message>
    <message>
        <source>Shrink the selection by %1 pixels</source>
        <translation>Krymp utvalget med %1 piksler</translation>
    </message>
    <message>
        <source>Load Selection</source>
        <translation>Last inn utvalg</translation>
    </message>
    <message>
        <source>Save Selection As</source>
        <translation>Lagre utvalg som</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG-bilder (*.png)</translation>
    </message>
    <message>
        <source>Selection saved</source>
        <translation>Utvalg lagret</translation>
    </message>
    <message>
        <source>E&amp;xclude From Source</source>
        <translation>&amp;Utelat fra kilden</translation>
    </message>
    <message>
        <source>Paint areas the fill must not copy from</source>
        <translation>Mal områder fyllingen ikke skal kopiere fra</translation>
    </message>
    <message>
        <source>Clear E&amp;xclusion</source>
        <translation>&amp;Fjern utelatelsen</translation>
    </message>
    <message>
        <source>Let the fill copy from everywhere in the source rectangle again</source>
        <translation>La fyllingen kopiere fra hele kilderektangelet igjen</translation>
    </message>
</context>
</TS>
