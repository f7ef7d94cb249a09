<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Правка</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Вид</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Правка</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Открыть...</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Сохранить &amp;как...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Выход</translation>
    </message>
    <message>
        <source>U&amp;ndo</source>
        <translation>О&amp;тменить</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Повторить</translation>
    </message>
    <message>
        <source>&amp;Clear Selection</source>
        <translation>&amp;Снять выделение</translation>
    </message>
    <message>
        <source>&amp;Velmend</source>
        <translation>&amp;Обработать</translation>
    </message>
    <message>
        <source>&amp;Zoom In</source>
        <translation>&amp;Увеличить</translation>
    </message>
    <message>
        <source>&amp;Normal View</source>
        <translation>&amp;Обычный вид</translation>
    </message>
    <message>
        <source>&amp;Zoom Out</source>
        <translation>У&amp;меньшить</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;О программе</translation>
    </message>
    <message>
        <source>Open an existing file</source>
        <translation>Открыть существующий файл</translation>
    </message>
    <message>
        <source>Save the image under a new name</source>
        <translation>Сохранить изображение под новым именем</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Выйти из приложения</translation>
    </message>
    <message>
        <source>Undo the last action</source>
        <translation>Отменить последнее действие</translation>
    </message>
    <message>
        <source>Redo the previously undone action</source>
        <translation>Повторить отменённое действие</translation>
    </message>
    <message>
        <source>Clear Selection</source>
        <translation>Снять выделение</translation>
    </message>
    <message>
        <source>Velmend</source>
        <translation>Обработать</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>Обычный вид</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>Показать окно «О программе»</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>Показать справку по приложению</translation>
    </message>
    <message>
        <source>Marker size</source>
        <translation>Размер маркера</translation>
    </message>
    <message>
        <source>Velmending...</source>
        <translation>Обработка...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>File loaded</source>
        <translation>Файл загружен</translation>
    </message>
    <message>
        <source>File saved</source>
        <translation>Файл сохранён</translation>
    </message>
    <message>
        <source>File saved without the photo&apos;s metadata</source>
        <translation>Файл сохранён без метаданных фотографии</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>Открыть изображение</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>Images (*jpg *.jpeg *.bmp *.png *.gif);;All files (*.*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>Невозможно прочитать файл %1.</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>Невозможно записать файл %1.</translation>
    </message>
    <message>
        <source>The image has been modified.
Do you want to save your changes?</source>
        <translation>Изображение было изменено.
Хотите сохранить изменения?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>There is not enough memory to fill the selection.</source>
        <translation>Недостаточно памяти, чтобы заполнить выделенную область.</translation>
    </message>
    <message>
        <source>There is not enough memory to undo the fill.</source>
        <translation>Недостаточно памяти, чтобы отменить заполнение.</translation>
    </message>
    <message>
        <source>There is not enough memory to redo the fill.</source>
        <translation>Недостаточно памяти, чтобы повторить заполнение.</translation>
    </message>
    <message>
        <source>Velmend &amp;Multi-Scale</source>
        <translation>Обработать в &amp;нескольких масштабах</translation>
    </message>
    <message>
        <source>Fill large areas keeping their structure</source>
        <translation>Заполнить большие области, сохраняя их структуру</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Fit to &amp;Window</source>
        <translation>&amp;По размеру окна</translation>
    </message>
    <message>
        <source>Fit the image to the window</source>
        <translation>Вписать изображение в окно</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Копировать</translation>
    </message>
    <message>
        <source>Copy the picture to the clipboard</source>
        <translation>Скопировать изображение в буфер обмена</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Вставить</translation>
    </message>
    <message>
        <source>Open the picture on the clipboard as a new photo</source>
        <translation>Открыть изображение из буфера обмена как новую фотографию</translation>
    </message>
    <message>
        <source>&amp;Clear Menu</source>
        <translation>&amp;Очистить меню</translation>
    </message>
    <message>
        <source>Clear the list of recent files</source>
        <translation>Очистить список недавних файлов</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Недавние файлы</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Без названия</translation>
    </message>
    <message>
        <source>The file no longer exists; it was removed from the recent files.</source>
        <translation>Файл больше не существует; он удалён из списка недавних файлов.</translation>
    </message>
    <message>
        <source>The clipboard holds no picture.</source>
        <translation>В буфере обмена нет изображения.</translation>
    </message>
    <message>
        <source>Load Selection...</source>
        <translation>Загрузить выделение...</translation>
    </message>
    <message>
        <source>Replace the selection by one saved as an image</source>
        <translation>Заменить выделение сохранённым в виде изображения</translation>
    </message>
    <message>
        <source>Save Selection As...</source>
        <translation>Сохранить выделение как...</translation>
    </message>
    <message>
        <source>Save the selection as an image, white where selected</source>
        <translation>Сохранить выделение как изображение, белое там, где выделено</translation>
    </message>
    <message>
        <source>&amp;Grow Selection</source>
        <translation>&amp;Расширить выделение</translation>
    </message>
    <message>
        <source>Grow the selection by %1 pixels</source>
        <translation>Расширить выделение на %1 пикселя</translation>
    </message>
    <message>
        <source>Shrin&amp;k Selection</source>
        <translation>&amp;Сузить выделение</translation>
    </message>
    <message>
        <source>Shrink the selection by %1 pixels</source>
        <translation>Сузить выделение на %1 пикселя</translation>
    </message>
    <message>
        <source>Load Selection</source>
        <translation>Загрузить выделение</translation>
    </message>
    <message>
        <source>Save Selection As</source>
        <translation>Сохранить выделение как</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>Изображения PNG (*.png)</translation>
    </message>
    <message>
        <source>Selection saved</source>
        <translation>Выделение сохранено</translation>
    </message>
    <message>
        <source>E&amp;xclude From Source</source>
        <translation>&amp;Исключить из источника</translation>
    </message>
    <message>
        <source>Paint areas the fill must not copy from</source>
        <translation>Закрасить области, из которых заполнение не должно копировать</translation>
    </message>
    <message>
        <source>Clear E&amp;xclusion</source>
        <translation>&amp;Снять исключение</translation>
    </message>
    <message>
        <source>Let the fill copy from everywhere in the source rectangle again</source>
        <translation>Снова разрешить заполнению копировать из всего исходного прямоугольника</translation>
    </message>
</context>
</TS>
