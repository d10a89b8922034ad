impl<T> Show for P<T> {
    fn f<'a>(x: &'a str) -> char { 'z' }
}
-- sql
<!-- xml
--> <a b="c">
